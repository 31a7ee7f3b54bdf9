#!/usr/bin/env python3
"""Reads each saved copy of the reloaded session (session-reload.lua) and names every value that is
not the one the session was made with: in each plug-in's own state (the VST3 chunk, the LV2 state
file) and in Ardour's copy of the values (the VST3's parameters, the LV2's control ports; a session
saved before the LV2's parameters were ports, ZR_SAVED_BEFORE_PORTS, has no copy of those). Exits 1
when there is one."""
import base64
import glob
import os
import re
import struct
import sys
import xml.etree.ElementTree as ET

# JUCE's MemoryBlock::toBase64Encoding: "<size>." then six bits a character, lowest bits first.
JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
LARGEST = {'drive': 100.0, 'crush': 100.0, 'filterType': 15.0, 'oversampling': 7.0}


def wanted(track):
    return {'drive': 10.0 * track, 'crush': 5.0 * track, 'filterType': float(track % 2),
            'oversampling': float((track - 1) % 4)}


def juce_base64(text):
    size, data = text.split('.', 1)
    out = bytearray(int(size))
    for i, char in enumerate(data):
        bits = JUCE_BASE64.index(char)
        for b in range(6):
            pos = i * 6 + b
            if pos < len(out) * 8 and bits >> b & 1:
                out[pos >> 3] |= 1 << (pos & 7)
    return bytes(out)


def parameters_in(blob):
    """The plain values in the processor's state (JUCE's binary XML, "VC2!")."""
    start = blob.find(b'VC2!')
    length = struct.unpack('<I', blob[start + 4:start + 8])[0]
    state = ET.fromstring(blob[start + 8:start + 8 + length].rstrip(b'\0').decode())
    return {p.get('id'): float(p.get('value')) for p in state.iter('PARAM')}


def vst3_parameter_id(parameter):
    """The id JUCE's VST3 wrapper gives a parameter: its id's String::hashCode, top bit clear."""
    h = 0
    for char in parameter:
        h = (31 * h + ord(char)) & 0xffffffff
    return h & 0x7fffffff


def wrong_values(session_file):
    wrong = []
    folder = os.path.dirname(session_file)
    for route in ET.parse(session_file).getroot().iter('Route'):
        for insert in route.iter('Processor'):
            if insert.get('name') != 'Zorch2':
                continue
            track = route.get('name')
            want = wanted(int(track[1:]))
            if insert.get('type') == 'vst3':
                state = parameters_in(base64.b64decode(insert.find('.//chunk').text.strip()))
                ports = {int(p.get('id')): float(p.get('value')) for p in insert.find('vst3').iter('Port')}
                for key, value in want.items():
                    held = ports.get(vst3_parameter_id(key))
                    if held is None or abs(held * LARGEST[key] - value) > 1e-2:
                        wrong.append(f"{track} (VST3): Ardour's {key} {held if held is None else held * LARGEST[key]:g}, saved {value:g}")
            else:
                lv2 = insert.find('lv2')
                ttl = open(os.path.join(folder, 'plugins', insert.get('id'), lv2.get('state-dir'), 'state.ttl')).read()
                state = parameters_in(juce_base64(re.search(r'StateString> "([^"]*)"', ttl).group(1)))
                # Ardour's copy is the control ports' values, which a session saved before they
                # were ports lacks.
                if not os.environ.get('ZR_SAVED_BEFORE_PORTS'):
                    ports = {p.get('symbol'): float(p.get('value')) for p in lv2.iter('Port')}
                    for key, value in want.items():
                        held = ports.get(key)
                        if held is None or abs(held - value) > 1e-3:
                            wrong.append(f"{track} (LV2): Ardour's {key} {held}, saved {value:g}")
            for key, value in want.items():
                if abs(state[key] - value) > 1e-3:
                    wrong.append(f"{track} ({insert.get('type').upper()}): the plug-in's {key} {state[key]:g}, saved {value:g}")
    return wrong


def main(folder):
    files = sorted(glob.glob(os.path.join(folder, 'saved-after-load-*.ardour')))
    bad = 0
    for session_file in files:
        wrong = wrong_values(session_file)
        bad += 1 if wrong else 0
        for line in wrong:
            print(f"{os.path.basename(session_file)}: {line}")
    print(f"saved sessions: {bad} of {len(files)} hold a value otherwise than made")
    return 1 if bad or not files else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1]))
