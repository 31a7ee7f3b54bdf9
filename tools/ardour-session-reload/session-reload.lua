-- Run by ardour7-lua (Ardour's headless Lua session tool). ZR_MODE=create makes the session in
-- ZR_DIR: eight tracks, one Zorch2 each, four LV2 then four VST3, each with values of its own.
-- ZR_MODE=reload loads it ZR_LOADS times in this one process, as a user reopening it would: reads
-- the values back from each instance after the load and after the transport rolled, and saves
-- (a copy of each saved file is kept, for check_saved_sessions.py).
--
-- It waits for what it needs (the engine's blocks, the transport, the values and latencies it
-- checks) with a deadline, never for a fixed time.
local mode = os.getenv ("ZR_MODE")
local dir = os.getenv ("ZR_DIR")
local saved_before_ports = os.getenv ("ZR_SAVED_BEFORE_PORTS") ~= nil
local name = "reload"

-- Plain values, and the largest plain value of each (Ardour's VST3 controls are normalised).
local largest = { drive = 100, crush = 100, oversampling = 7, filtertype = 15 }
local function wanted (i)
	return { drive = 10 * i, crush = 5 * i, filtertype = i % 2, oversampling = (i - 1) % 4 }
end

-- The latency each oversampling choice gives at any rate: the compressor's 2 samples and the
-- oversampler's whole samples (off, x2, x4, x8).
local latency_of_choice = { [0] = 2, [1] = 5, [2] = 7, [3] = 7 }

-- Ten times the longest wait seen with every core busy: the dummy engine then rolled a second of
-- the session in 11.3 s.
local deadline_seconds = 120

-- Polls until the condition holds; false when the deadline passed first. The longest wait of
-- each kind is printed at the end.
local longest_waits = {}
local function wait_until (kind, condition)
	local start = ARDOUR.LuaAPI.monotonic_time ()
	local met = condition ()
	while not met and ARDOUR.LuaAPI.monotonic_time () < start + deadline_seconds * 1e6 do
		ARDOUR.LuaAPI.usleep (5000)
		met = condition ()
	end
	longest_waits[kind] = math.max (longest_waits[kind] or 0, (ARDOUR.LuaAPI.monotonic_time () - start) / 1000)
	return met
end

-- Waits until the engine has run this many more blocks (values set meanwhile reach the plug-ins
-- with the next block).
local function engine_runs (blocks)
	local target = AudioEngine:processed_samples () + blocks * 256
	return wait_until ("blocks", function () return AudioEngine:processed_samples () >= target end)
end

local function control_value (ac, label, plain)
	local d = ac:desc ()
	return d.lower + plain / largest[label] * (d.upper - d.lower)
end

-- The instance's controls by a name both formats share ("Filter Type", "...:filterType"). Each
-- parameter is one control: one a host listed twice (as a port and as a property) fails.
local function controls_of (insert)
	local byname = {}
	local a = insert:to_automatable ()
	for p in a:all_automatable_params ():iter () do
		local ac = a:automation_control (p, false)
		if not ac:isnil () then
			local key = string.lower (string.gsub (string.gsub (ac:name (), "^property%-.*:", ""), " ", ""))
			-- Ardour names the controls it keeps out of sight (the host's own ports) "hidden".
			assert (byname[key] == nil or key == "hidden", "Ardour lists " .. ac:name () .. " twice")
			byname[key] = ac
		end
	end
	return byname
end

local function instances_of (s)
	local found = {}
	for r in s:get_routes ():iter () do
		if not r:is_monitor () and not r:is_master () then
			local p = r:nth_plugin (0)
			if not p:isnil () then found[#found + 1] = { route = r, insert = p:to_insert () } end
		end
	end
	return found
end

local function kind_of (i) return i <= 4 and ARDOUR.PluginType.LV2 or ARDOUR.PluginType.VST3 end

AudioEngine:set_backend ("None (Dummy)", "", "")
AudioEngine:set_device_name ("Silence")
AudioEngine:set_sample_rate (48000)
AudioEngine:set_buffer_size (256)

if mode == "create" then
	local s = create_session (dir, name, 48000)
	assert (s, "no session made")
	for i = 1, 8 do
		local t = s:new_audio_track (1, 2, nil, 1, "T" .. i, ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
		local p = ARDOUR.LuaAPI.new_plugin (s, "Zorch2", kind_of (i), "")
		assert (not p:isnil (), "Ardour does not find the plug-in for track " .. i)
		t:add_processor_by_index (p, 0, nil, true)
		local controls = controls_of (p:to_insert ())
		for label, v in pairs (wanted (i)) do
			assert (controls[label], "no control " .. label)
			controls[label]:set_value (control_value (controls[label], label, v), PBD.GroupControlDisposition.NoGroup)
		end
	end
	assert (engine_runs (4), "the engine runs no blocks")
	s:save_state ("", false, false, false, false, false)
	close_session ()
	print ("ZR created")
else
	local loads = tonumber (os.getenv ("ZR_LOADS") or "10")
	local bad_loads, bad_readings, done = 0, 0, 0
	for n = 1, loads do
		local s = load_session (dir, name)
		assert (s, "the session does not load")
		-- Ardour's copy of each value, and each instance's latency against its oversampling
		-- choice's.
		local function check (when, quiet)
			local wrong = 0
			local found = instances_of (s)
			assert (#found == 8, "only " .. #found .. " of the 8 instances loaded")
			for i, e in ipairs (found) do
				assert (e.insert:type () == kind_of (i), "instance " .. i .. " is not of its kind")
				-- A session saved before the LV2's parameters were control ports holds no copy of
				-- them: the plug-in's state alone brings them back (checked in the saved states).
				if kind_of (i) == ARDOUR.PluginType.VST3 or not saved_before_ports then
					local controls = controls_of (e.insert)
					for label, v in pairs (wanted (i)) do
						local want = control_value (controls[label], label, v)
						local got = controls[label]:get_value ()
						if math.abs (got - want) > 0.0001 then
							wrong = wrong + 1
							if not quiet then
								print (string.format ("ZR load %d %s: %s %s reads %.3f, saved %.3f", n, when, e.route:name (), label, got, want))
							end
						end
					end
				end
				local latency = e.insert:signal_latency ()
				local want = latency_of_choice[wanted (i).oversampling]
				if latency ~= want then
					wrong = wrong + 1
					if not quiet then
						print (string.format ("ZR load %d %s: %s latency %d, its oversampling choice's %d", n, when, e.route:name (), latency, want))
					end
				end
			end
			return wrong
		end
		local timed_out = false
		local function note (problem)
			print (string.format ("ZR load %d: %s within %d s", n, problem, deadline_seconds))
			timed_out = true
			return 1
		end
		-- The plug-ins settle after the load (a restart a VST3 asks for, a latency reported):
		-- the readings are taken once they all hold, or at the deadline.
		if not wait_until ("settling after the load", function () return check ("after the load", true) == 0 end) then
			timed_out = true
		end
		local wrong = check ("after the load")
		-- A second of the session played.
		local from = s:transport_sample ()
		s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
		if not wait_until ("rolling a second", function () return s:transport_rolling () and s:transport_sample () >= from + 48000 end) then
			wrong = wrong + note ("the transport did not roll a second")
		end
		s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
		if not wait_until ("stopping", function () return s:transport_stopped () end) then
			wrong = wrong + note ("the transport did not stop")
		end
		if not engine_runs (4) then
			wrong = wrong + note ("the engine ran no blocks")
		end
		wrong = wrong + check ("after rolling")
		s:save_state ("", false, false, false, false, false)
		os.execute (string.format ("cp '%s/%s.ardour' '%s/saved-after-load-%02d.ardour'", dir, name, dir, n))
		bad_loads = bad_loads + (wrong > 0 and 1 or 0)
		bad_readings = bad_readings + wrong
		done = n
		close_session ()
		-- A wait that reached its deadline would reach it again in each load: the loads so far
		-- tell enough, within ctest's time.
		if timed_out then
			print (string.format ("ZR stopped after load %d: a wait reached its deadline", n))
			break
		end
	end
	for kind, ms in pairs (longest_waits) do print (string.format ("ZR longest wait, %s: %.0f ms", kind, ms)) end
	print (string.format ("ZR result: %d of %d loads read a value otherwise than saved (%d readings)", bad_loads, done, bad_readings))
end
