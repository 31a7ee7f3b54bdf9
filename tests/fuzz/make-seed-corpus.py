#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into corpus/<target>/. Run again after a
change of the state format; the fuzzers start from these files."""

import os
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
}

for target, files in corpus.items():
    folder = os.path.join(here, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name, content in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(content)
