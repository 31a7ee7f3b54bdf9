-- Run by ardour7-lua (Ardour's headless Lua session tool). ZR_MODE=create makes the session in
-- ZR_DIR: eight tracks, one Zorch2 each, four LV2 then four VST3, each with values of its own.
-- ZR_MODE=reload loads it ZR_LOADS times in this one process, as a user reopening it would: reads
-- the values back from each instance after the load and after the transport rolled, and saves
-- (a copy of each saved file is kept, for check_saved_sessions.py).
local mode = os.getenv ("ZR_MODE")
local dir = os.getenv ("ZR_DIR")
local name = "reload"

-- Plain values, and the largest plain value of each (Ardour's VST3 controls are normalised).
local largest = { drive = 100, crush = 100, oversampling = 7, filtertype = 15 }
local function wanted (i)
	return { drive = 10 * i, crush = 5 * i, filtertype = i % 2, oversampling = (i - 1) % 4 }
end

local function control_value (ac, label, plain)
	local d = ac:desc ()
	return d.lower + plain / largest[label] * (d.upper - d.lower)
end

-- The instance's controls by a name both formats share ("Filter Type", "...:filterType").
local function controls_of (insert)
	local byname = {}
	local a = insert:to_automatable ()
	for p in a:all_automatable_params ():iter () do
		local ac = a:automation_control (p, false)
		if not ac:isnil () then
			local key = string.lower (string.gsub (string.gsub (ac:name (), "^property%-.*:", ""), " ", ""))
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
	ARDOUR.LuaAPI.usleep (500000)
	s:save_state ("", false, false, false, false, false)
	close_session ()
	print ("ZR created")
else
	local loads = tonumber (os.getenv ("ZR_LOADS") or "10")
	local bad_loads, bad_readings = 0, 0
	local latency_of = {}
	for n = 1, loads do
		local s = load_session (dir, name)
		assert (s, "the session does not load")
		-- Ardour's copy of each VST3 value (it keeps none of the LV2's: those are checked in
		-- the saved states), and each instance's latency against the first load's.
		local function check (when)
			local wrong = 0
			local found = instances_of (s)
			assert (#found == 8, "only " .. #found .. " of the 8 instances loaded")
			for i, e in ipairs (found) do
				assert (e.insert:type () == kind_of (i), "instance " .. i .. " is not of its kind")
				if kind_of (i) == ARDOUR.PluginType.VST3 then
					local controls = controls_of (e.insert)
					for label, v in pairs (wanted (i)) do
						local want = control_value (controls[label], label, v)
						local got = controls[label]:get_value ()
						if math.abs (got - want) > 0.0001 then
							wrong = wrong + 1
							print (string.format ("ZR load %d %s: %s %s reads %.3f, saved %.3f", n, when, e.route:name (), label, got, want))
						end
					end
				end
				if when == "after rolling" then
					local latency = e.insert:signal_latency ()
					latency_of[i] = latency_of[i] or latency
					if latency ~= latency_of[i] then
						wrong = wrong + 1
						print (string.format ("ZR load %d %s: %s latency %d, first load's %d", n, when, e.route:name (), latency, latency_of[i]))
					end
				end
			end
			return wrong
		end
		ARDOUR.LuaAPI.usleep (300000)
		local wrong = check ("after the load")
		s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
		ARDOUR.LuaAPI.usleep (1000000)
		s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
		ARDOUR.LuaAPI.usleep (300000)
		wrong = wrong + check ("after rolling")
		s:save_state ("", false, false, false, false, false)
		os.execute (string.format ("cp '%s/%s.ardour' '%s/saved-after-load-%02d.ardour'", dir, name, dir, n))
		bad_loads = bad_loads + (wrong > 0 and 1 or 0)
		bad_readings = bad_readings + wrong
		close_session ()
	end
	print (string.format ("ZR result: %d of %d loads read a value otherwise than saved (%d readings)", bad_loads, loads, bad_readings))
end
