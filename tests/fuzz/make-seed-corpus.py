#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into corpus/<target>/. Run again after a
change of the state format; the fuzzers start from these files."""

import os
import random
import struct

here = os.path.dirname(os.path.abspath(__file__))

# Every parameter with its default value, as the processor saves them.
parameters = [
    ("dry", "-6.0"), ("wet", "-6.0"), ("dryEnabled", "1.0"), ("wetEnabled", "1.0"), ("dryWetLink", "0.0"),
    ("drive", "0.0"), ("driveCharacter", "0.0"), ("driveModDepth", "0.0"),
    ("crushDitherAmount", "0.0"), ("crushDitherDualMode", "1.0"), ("crush", "0.0"), ("crushModDepth", "0.0"),
    ("downsamp", "0.0"), ("downsampModDepth", "0.0"), ("downsampJitter", "0.0"), ("downsampJitterDualMode", "0.0"),
    ("filterEnabled", "1.0"), ("filterType", "0.0"), ("filterPosition", "1.0"), ("filterFreq", "8000.0"),
    ("filterRes", "15.0"), ("filterFreqModDepth", "0.0"), ("filterResModDepth", "0.0"),
]
for lfo in ("0", "1"):
    parameters += [("lfo%sDepth" % lfo, "100.0"), ("lfo%sSyncOrFree" % lfo, "0.0"), ("lfo%sFreeRate" % lfo, "0.0"),
                   ("lfo%sSyncedPeriod" % lfo, "19.0"), ("lfo%sWaveform" % lfo, "0.0"), ("lfo%sPhaseDiff" % lfo, "0.0")]
parameters += [("driveModSource", "0.0"), ("crushModSource", "0.0"), ("downsampModSource", "0.0"),
               ("filterFreqModSource", "0.0"), ("filterResModSource", "0.0"), ("compEnabled", "0.0"),
               ("compAmount", "0.0"), ("compPhat", "1.0"), ("oversampling", "0.0")]


def params(overrides=None):
    values = dict(parameters)
    values.update(overrides or {})
    return "<PARAMS>" + "".join('<PARAM id="%s" value="%s"/>' % (i, values[i]) for i, _ in parameters) + "</PARAMS>"


def preset(overrides=None, data=""):
    return '<?xml version="1.0" encoding="UTF-8"?>\n<Zorch2 version="1.0.1">%s%s</Zorch2>\n' % (params(overrides), data)


def host_state(overrides=None, attributes='lockedParams=""', children=""):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<Zorch2 version="1.0.1" %s>%s'
            '<Settings><UIVIEW SELECTED_LFO_TAB="0"/></Settings>%s</Zorch2>' % (attributes, params(overrides), children))


def blob(text, length=None):
    encoded = text.encode("utf-8")
    return b"VC2!" + struct.pack("<I", len(encoded) + 1 if length is None else length) + encoded + b"\0"


def answer(status, body=b"", headers=(), length=True):
    """One answer of the update server: status line, headers, an empty line and the body."""
    head = "HTTP/1.1 %s\r\n" % status
    if length:
        head += "Content-Length: %d\r\n" % len(body)
    head += "Content-Type: text/plain; charset=utf-8\r\n" + "".join(h + "\r\n" for h in headers)
    return head.encode("utf-8") + b"\r\n" + body


def answers(options, *chain):
    """The update-answer input: an options byte, then the answers in order."""
    return bytes([options]) + b"\n=====\n".join(chain)


def gate_file(content, now):
    """The update-gate input: the file's bytes, then the clock (read from the end)."""
    return content + struct.pack("<Q", now - 1)


def gate_properties(value):
    return b'<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="lastAttemptTime" val="%s"/>\n</PROPERTIES>\n' % value


now_2026 = 1781000000000
version_mode, change_log_mode, loopback = 0, 1, 2 | (1 << 2)
good_version = b"macVersion:1.3.0;macReleaseDate:86400000"


loud = {"drive": "100.0", "driveCharacter": "100.0", "crush": "100.0", "crushDitherAmount": "100.0",
        "downsamp": "100.0", "downsampJitter": "100.0", "filterType": "3.0", "filterRes": "100.0",
        "filterFreq": "20.0", "compEnabled": "1.0", "compAmount": "100.0", "oversampling": "3.0",
        "lfo0SyncOrFree": "1.0", "lfo0SyncedPeriod": "32.0", "lfo1FreeRate": "20.0", "lfo1Waveform": "3.0",
        "driveModDepth": "100.0", "crushModDepth": "100.0", "downsampModDepth": "100.0",
        "filterFreqModDepth": "100.0", "filterResModDepth": "100.0", "filterFreqModSource": "1.0"}
hostile = {"drive": "nan", "crush": "inf", "downsamp": "-inf", "filterFreq": "1e39", "filterRes": "-1e39",
           "filterType": "15.0", "oversampling": "7.0", "lfo0FreeRate": "not a number", "dry": ""}

corpus = {
    "host_state": {
        "default.bin": blob(host_state()),
        "loud.bin": blob(host_state(loud)),
        "hostile.bin": blob(host_state(hostile)),
        "editor-and-preset.bin": blob(host_state(
            {"drive": "42.0"}, 'pluginEditorWidth="1200" pluginEditorHeight="0" lockedParams="drive;crush;;nothing"',
            '<lastPreset root="USER" path="Sub/Mine.vnpreset" dirty=" y"/><Data a="1"><Child/></Data>')),
        "escaping-preset.bin": blob(host_state(
            None, 'lockedParams=";"', '<lastPreset root="FACTORY" path="../../../../etc/passwd" dirty="1"/>')),
        "foreign-tag.bin": blob('<?xml version="1.0"?>\n<Other lockedParams="drive"><lastPreset root="USER" path="x.vnpreset" dirty="1"/></Other>'),
        "long-length.bin": blob(host_state(), length=0x7fffffff),
        "plain-xml.bin": host_state().encode("utf-8"),
    },
    "preset_file": {
        "default.vnpreset": preset().encode("utf-8"),
        "loud.vnpreset": preset(loud).encode("utf-8"),
        "hostile.vnpreset": preset(hostile, '<Data><Data/></Data>').encode("utf-8"),
        "lowercase-tag.vnpreset": preset({"filterFreq": "2500"}).replace("Zorch2", "zorch2").encode("utf-8"),
        "utf16.vnpreset": "\ufeff".encode("utf-16-le") + preset({"wet": "3.5"}).encode("utf-16-le"),
        "duplicates.vnpreset": b'<Zorch2><PARAMS><PARAM id="drive" value="10"/><PARAM id="drive" value="90"/><PARAM value="5"/></PARAMS></Zorch2>',
    },
    "legacy_preset": {
        "high-pass.vnpreset": b'<?xml version="1.0" encoding="UTF-8"?>\n<Zorch version="1.2.0" company="Vornak">\n'
                              b'  <PARAMS drive="12.5" bypassFilter="0" filterType="1" hipassFreq="500" hipassRes="0.5"'
                              b' lowpassFreq="9000" lowpassRes="0.1" wet="0" lfoSyncOrFree="1" lfoSyncedPeriod="19"'
                              b' lfoWaveform="2" lfoFreeRate="3.5"><junk/></PARAMS>\n  <Extra keep="yes"/>\n</Zorch>\n',
        "hostile.vnpreset": b'<Zorch version="1.0"><PARAMS drive="nan" wet="-1e39" filterType="15" lowpassFreq="inf"'
                            b' lowpassRes="-3" hipassRes="1e9" lfoSyncedPeriod="99" oversampling="-1"'
                            b' bypassDrySignal="1" bypassWetSignal="1"/></Zorch>',
        "lower-case.vnpreset": b'<Zorch version="1.1"><params drive="5"/><PARAMS crush="7"/></Zorch>',
        "no-params.vnpreset": b'<Zorch version="1.1" other="x"><Something/></Zorch>',
    },
    "clipboard": {
        "default.xml": preset().encode("utf-8"),
        "loud.xml": preset(loud).encode("utf-8"),
        "hostile.xml": preset(hostile).encode("utf-8"),
        "with-editor-state.xml": host_state({"compEnabled": "1"}, 'lockedParams="drive"').encode("utf-8"),
        "not-xml.txt": b"drive=50\n",
    },
    "settings_file": {
        "child.settings": b'<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES><VALUE name="settings"><settings checkForUpdates="1" defaultWidth="1400" defaultHeight="abc" showTooltips="0" selectedTheme="Blue" selectedThemeFile="/nowhere/Blue.xml" defaultPreset="&lt;?xml version=&quot;1.0&quot; encoding=&quot;UTF-8&quot;?&gt;&#13;&#10;&lt;defaultPreset root=&quot;USER&quot; path=&quot;Mine.vnpreset&quot;/&gt;" dontImportZorchPreset="1" lastChangeLogTime="1700000000000"/></VALUE></PROPERTIES>\n',
        "attribute.settings": b'<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES><VALUE name="settings" val="&lt;settings selectedTheme=&quot;Dark&quot; defaultPreset=&quot;&amp;lt;defaultPreset root=&amp;quot;FACTORY&amp;quot; path=&amp;quot;../../x.vnpreset&amp;quot;/&amp;gt;&quot;/&gt;"/></PROPERTIES>\n',
        "other-name.settings": b'<PROPERTIES><VALUE name="settings"><anything a="1" b="&#9;tab"><child/></anything></VALUE><VALUE name="other" val="1"/></PROPERTIES>',
        "empty.settings": b"",
        "damaged.settings": b'<PROPERTIES><VALUE name="settings"><settings a="1"',
    },
    "theme_file": {
        "valid.xml": b'<?xml version="1.0" encoding="UTF-8"?>\n<theme mainColour="0xff112233" lfoAColour=" 0XFFAABBCC " lfoBColour="0xffddeeff"/>\n',
        "odd-digits.xml": b'<THEME mainColour="0xffzz2233" lfoAColour="0x-1234567" lfoBColour="0x00000000" extra="1"><child/>text</THEME>',
        "too-short.xml": b'<theme mainColour="0xff1122" lfoAColour="0xffaabbcc" lfoBColour="0xffddeeff"/>',
        "wrong-case.xml": b'<theme MainColour="0xff112233" lfoAColour="0xffaabbcc" lfoBColour="0xffddeeff"/>',
        "not-xml.xml": b"\x00\x01theme",
    },
    "parameter_text": {
        # The text first; the last bytes choose the parameter, the text length and a value.
        "frequency": b"2,5 kHz" + b"\x00\x00\x80\x7f" + b"\x10\x00" + b"\x13",
        "infinity": b"-inf" + b"\x00\x00\xc0\x7f" + b"\xff\x03" + b"\x00",
        "percent": b"42.5 %" + b"\x00\x00\x00\x3f" + b"\x04\x00" + b"\x05",
        "choice": b"ramp up" + b"\x00\x00\x80\x3f" + b"\x00\x00" + b"\x1c",
        "huge": b"9" * 60 + b"\x00\x00\x80\xff" + b"\x01\x00" + b"\x2b",
    },
    "update_gate_file": {
        "recent.updatecheck": gate_file(gate_properties(b"%d" % (now_2026 - 3600000)), now_2026),
        "old.updatecheck": gate_file(gate_properties(b"%d" % (now_2026 - 2 * 86400000)), now_2026),
        "future.updatecheck": gate_file(gate_properties(b"99999999999999999"), now_2026),
        "huge.updatecheck": gate_file(gate_properties(b"-9223372036854775809"), 1),
        "text.updatecheck": gate_file(gate_properties(b" 17x"), 86400000),
        "child.updatecheck": gate_file(b'<PROPERTIES><VALUE name="lastAttemptTime"><t a="1"/></VALUE><VALUE name="other" val="1"/></PROPERTIES>', now_2026),
        "damaged.updatecheck": gate_file(b'<PROPERTIES><VALUE name="lastAttemptTime" val="1', now_2026),
        "empty.updatecheck": gate_file(b"", 253402300799999),
    },
    "host_transport": {
        # Read by FuzzedDataProvider: choices come from the end, values from the start.
        "zeros.bin": bytes(256),
        "ones.bin": b"\xff" * 256,
        "random-1.bin": bytes(random.Random(1).randrange(256) for _ in range(512)),
        "random-2.bin": bytes(random.Random(2).randrange(256) for _ in range(512)),
        "random-3.bin": bytes(random.Random(3).randrange(256) for _ in range(128)),
    },
    "environment": {
        # LANGUAGE, LC_ALL, LC_MESSAGES, LANG, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_DATA_DIRS, HOME
        "french.env": b"fr_CA:pt_BR\0\0\0fr_FR.UTF-8\0/home/u/.config\0/home/u/.local/share\0/usr/local/share:/usr/share",
        "posix.env": b"it\0C\0\0de_DE.UTF-8@euro\0relative/config\0\0:",
        "odd.env": b"::\0\0_@.\0-\0/\0//x/../..\0",
        "unset.env": b"",
        # Empty XDG variables: their defaults below "~", the home folder.
        "home.env": b"\0\0\0en_US.UTF-8\0\0\0\0/home/u",
        "accented-home.env": "pt\0\0\0\0\0relative\0\0/home/\u00e9l\u00e8ve \u20ac/\U0001f3b5".encode("utf-8"),
    },
    "preset_folder_names": {
        # Entries separated by NUL: a byte for the bank (bits 0-1) and the content (bit 2), then
        # a path of names (see PresetFolderNamesFuzzer.cpp).
        "banks.names": b"\x04Pad 1.vnpreset\0\x04pad 10.vnpreset\0\x05Bass/x.vnpreset\0\x05Legacy/y.vnpreset\0"
                       b"\x05Init.vnpreset\0\x06Someone/Deep/z.vnpreset\0\x08Sub/empty.vnpreset",
        "odd.names": "\x04Caf\u00e9 \u266b.vnpreset\0\x08.hidden.vnpreset\0\x04notes.txt\0"
                     "\x04\U0001f3b5/\u00fcber.VNPRESET\0\x04~/\\x.vnpreset\0\x04 .vnpreset\0\x04~Tilde.vnpreset".encode("utf-8"),
        "empty.names": b"",
    },
    "update_answer": {
        "version.answer": answers(version_mode, answer("200 OK", good_version)),
        "beta-and-duplicates.answer": answers(version_mode, answer("200 OK", b'MACVERSION: 1.3.0 beta 2 ;macVersion:"1.4";macReleaseDate:253402300799999;x:y')),
        "bad-date.answer": answers(version_mode, answer("200 OK", b"macVersion:2;macReleaseDate:-5")),
        "not-found.answer": answers(version_mode, answer("404 Not Found", good_version)),
        "too-long.answer": answers(version_mode, answer("200 OK", good_version + b";" + b"x" * 4100, length=False)),
        "redirect-chain.answer": answers(loopback,
            answer("302 Found", headers=["Location: /hop1"]),
            answer("301 Moved", headers=["Location: hop2"]),
            answer("307 Temporary", headers=["Location: http://127.0.0.1:8080/hop3"]),
            answer("308 Permanent", headers=["location:   //127.0.0.1:8080/hop4 "]),
            answer("303 See Other", headers=["Location: ../final?x=1#y"]),
            answer("200 OK", good_version)),
        "redirect-elsewhere.answer": answers(version_mode,
            answer("302 Found", headers=["Location: https://other.example/x", "Location: /same"])),
        "redirect-user-information.answer": answers(2 | (2 << 2),
            answer("302 Found", headers=["Location: https://[::1]:8443@evil.example/"]),
            answer("200 OK", good_version)),
        "location-first.answer": answers(version_mode,
            b"HTTP/1.1 302 Found\r\nLocation: /releaseNotes/zorch2/v2/lastVersion.php\r\nContent-Length: 0\r\n\r\n",
            answer("200 OK", good_version)),
        "change-log.answer": answers(change_log_mode, answer("200 OK", "Version 1.3.0\n- faster\n- r\u00e9sum\u00e9\n".encode("utf-8"))),
        "change-log-utf16.answer": answers(change_log_mode, answer("200 OK", "\ufeffVersion 1.3.0\n".encode("utf-16-le"))),
        "change-log-not-found.answer": answers(change_log_mode | (3 << 2),
            answer("200 OK", b"<html>Sorry, The Page You're Looking For Is Not Available</html>")),
        "change-log-huge-length.answer": answers(change_log_mode,
            b"HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\nx"),
    },
}

for target, files in corpus.items():
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, content in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(content)
