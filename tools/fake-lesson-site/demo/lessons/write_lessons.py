#!/usr/bin/env python3
"""Writes the demo site's two lessons beside this script:

  study.musicxml  "Study in A Minor", a short guitar study written for the
                  demo: melody (stems up) over a bass line (stems down) on a
                  notation staff, a TAB staff below it, eighths, sixteenths
                  and chords; its first phrase comes back, written out, after
                  the double bar;
  ode.zml         "Ode to Joy" (Beethoven's tune, in the public domain) in G
                  major as a zml lesson: one voice, the first phrase repeated with a
                  first and a second ending, then the middle phrase and the
                  first phrase again.

The notes, their order and their places on the page are all here: the
spacing of a measure follows the durations of its notes, and every zml
note stands at the height of its pitch on a guitar staff (a treble clef
sounding an octave lower).

    write_lessons.py [OUTDIR]

The page images beside them are engraved from the written files (a test
checks that they are make-images' current output):

    make-images page study.musicxml . study
    make-images page ode.zml . ode
"""

import math
import os
import sys

HERE = os.path.dirname(os.path.realpath(__file__))

LETTERS = "CDEFGAB"
SEMITONES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
TYPES = {4.0: ("whole", 0), 6.0: ("whole", 1), 2.0: ("half", 0), 3.0: ("half", 1), 1.0: ("quarter", 0),
         1.5: ("quarter", 1), 0.5: ("eighth", 0), 0.75: ("eighth", 1), 0.25: ("16th", 0)}


def parse_pitch(name):
    """'G#3' -> (step, alter, octave)."""
    step = name[0]
    alter = name.count("#") - name.count("b")
    return step, alter, int(name.lstrip("ABCDEFG#b"))


def score_pitch(name):
    """Semitones with C0 = 0, as the score readers count (middle C is 48)."""
    step, alter, octave = parse_pitch(name)
    return 12 * octave + SEMITONES[step] + alter


def diatonic(name):
    step, _, octave = parse_pitch(name)
    return 7 * octave + LETTERS.index(step)


def events(text):
    """One voice of a measure: 'r:0.5 A3:0.5 G3+C4+E4:2' -> [(start, duration, [pitches] or None)]."""
    out, start = [], 0.0
    for token in text.split():
        pitches, duration = token.split(":")
        duration = float(duration)
        out.append((start, duration, None if pitches == "r" else pitches.split("+")))
        start += duration
    return out


def spacing(voices, left, right, room=10.0):
    """Place of every onset of a measure: the room after an onset grows with
    the time until the next one (a sixteenth gets the least, a whole note
    about four times as much), and an onset whose notes carry an accidental
    gets `room` more in front of it."""
    onsets = sorted({e[0] for v in voices for e in v} | {4.0})
    altered = {e[0] for v in voices for e in v if e[2] and any("#" in p or "b" in p[1:] for p in e[2])}
    extra = room * len(altered - {onsets[0]})
    weights = [1.0 + 0.9 * math.log2(max(b - a, 0.25) / 0.25) for a, b in zip(onsets, onsets[1:])]
    scale = (right - left - extra) / sum(weights)
    places, x = {}, left
    for onset, weight in zip(onsets, weights):
        if onset in altered and onset != onsets[0]:
            x += room
        places[onset] = x
        x += weight * scale
    return places


# ---------------------------------------------------------------------------
# Study in A Minor (MusicXML)

# Each measure: melody (voice 1), bass (voice 2). Pitches sound as written
# here; the guitar's clef shows them an octave higher.
STUDY = [
    ("r:0.5 A3:0.5 C4:0.5 E4:0.5 D4:1 C4:1", "A2:4"),
    ("F4:0.5 E4:0.5 D4:0.5 C4:0.5 B3:1 D4:1", "D3:2 G2:2"),
    ("C4:0.25 D4:0.25 E4:0.5 G4:1 G3+C4+E4:2", "C3:2 A2:2"),
    ("B3:0.5 C4:0.5 D4:0.5 B3:0.5 G#3+B3+E4:2", "E2:2 E2:2"),
    ("r:0.5 A3:0.5 C4:0.5 E4:0.5 D4:1 C4:1", "A2:4"),
    ("F4:0.5 E4:0.5 D4:0.5 C4:0.5 B3:1 D4:1", "D3:2 G2:2"),
    ("E4:0.5 D4:0.5 C4:0.25 B3:0.25 C4:0.5 B3:2", "A2:2 E2:2"),
    ("A3+C4+E4:3 r:1", "A2:4"),
]
STUDY_SYSTEMS = [4, 4]          # measures per system
STUDY_WIDTHS = [248, 204, 204, 204]  # tenths; each system's widths fill its 860
STUDY_DIVISIONS = 4


def study_note(pitches, start, duration, voice, x, out):
    kind, dots = TYPES[duration]
    stem = "up" if voice == 1 else "down"
    if pitches is None:
        out.append('      <note default-x="{}"><rest/><duration>{}</duration><voice>{}</voice>'
                   '<type>{}</type>{}<staff>1</staff></note>'.format(
                       x, int(duration * STUDY_DIVISIONS), voice, kind, "<dot/>" * dots))
        return
    for i, name in enumerate(pitches):
        step, alter, octave = parse_pitch(name)
        out.append('      <note default-x="{}">{}<pitch><step>{}</step>{}<octave>{}</octave></pitch>'
                   '<duration>{}</duration><voice>{}</voice><type>{}</type>{}{}<stem>{}</stem>'
                   '<staff>1</staff></note>'.format(
                       x, "<chord/>" if i else "", step,
                       "<alter>{}</alter>".format(alter) if alter else "", octave,
                       int(duration * STUDY_DIVISIONS), voice, kind, "<dot/>" * dots,
                       "<accidental>sharp</accidental>" if alter == 1 else "", stem))


def write_study(path):
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 3.1 Partwise//EN"'
           ' "http://www.musicxml.org/dtds/partwise.dtd">',
           '<!-- Study in A Minor: a demo lesson of VLOne, written by write_lessons.py.',
           '     The guitar part has a notation staff (melody in voice 1, bass in voice 2)',
           '     and a TAB staff that holds no notes of its own: make-images writes the',
           '     fret of every note of the notation staff in it. Written twice, the notes',
           '     would be played and judged twice. The first phrase comes back written out',
           '     (measures 5 and 6): the lesson plays a MusicXML score straight through. -->',
           '<score-partwise version="3.1">',
           '  <work><work-title>Study in A Minor</work-title></work>',
           '  <identification><creator type="composer">VLOne demo lessons</creator></identification>',
           '  <defaults>',
           '    <scaling><millimeters>7</millimeters><tenths>40</tenths></scaling>',
           '    <page-layout>',
           '      <page-height>1414</page-height>',
           '      <page-width>1000</page-width>',
           '      <page-margins type="both"><left-margin>70</left-margin><right-margin>70</right-margin>'
           '<top-margin>70</top-margin><bottom-margin>70</bottom-margin></page-margins>',
           '    </page-layout>',
           '    <system-layout>',
           '      <system-margins><left-margin>0</left-margin><right-margin>0</right-margin></system-margins>',
           '      <system-distance>150</system-distance>',
           '      <top-system-distance>190</top-system-distance>',
           '    </system-layout>',
           '    <staff-layout><staff-distance>100</staff-distance></staff-layout>',
           '  </defaults>',
           '  <part-list>',
           '    <score-part id="P1"><part-name>Guitar</part-name></score-part>',
           '  </part-list>',
           '  <part id="P1">']
    number = 0
    for system, count in enumerate(STUDY_SYSTEMS):
        for index in range(count):
            melody, bass = (events(v) for v in STUDY[number])
            number += 1
            width = STUDY_WIDTHS[index]
            left = 15 if index else (80 if system == 0 else 55)
            places = spacing([melody, bass], left, width - 22)
            out.append('    <measure number="{}" width="{}">'.format(number, width))
            if number == 1:
                out.append('      <print><system-layout><top-system-distance>190</top-system-distance>'
                           '</system-layout><staff-layout number="2"><staff-distance>100</staff-distance>'
                           '</staff-layout></print>')
                out.append('      <attributes><divisions>{}</divisions><key><fifths>0</fifths><mode>minor</mode>'
                           '</key><time><beats>4</beats><beat-type>4</beat-type></time><staves>2</staves>'
                           '<clef number="1"><sign>G</sign><line>2</line><clef-octave-change>-1'
                           '</clef-octave-change></clef><clef number="2"><sign>TAB</sign><line>5</line></clef>'
                           '<staff-details number="2"><staff-lines>6</staff-lines><staff-size>130</staff-size>'
                           '</staff-details></attributes>'.format(STUDY_DIVISIONS))
                out.append('      <direction placement="above"><direction-type><metronome><beat-unit>quarter'
                           '</beat-unit><per-minute>72</per-minute></metronome></direction-type>'
                           '<staff>1</staff><sound tempo="72"/></direction>')
            elif index == 0:
                out.append('      <print new-system="yes"><system-layout><system-margins><left-margin>0'
                           '</left-margin><right-margin>0</right-margin></system-margins><system-distance>150'
                           '</system-distance></system-layout></print>')
            for voice, notes in ((1, melody), (2, bass)):
                if voice == 2:
                    out.append('      <backup><duration>{}</duration></backup>'.format(4 * STUDY_DIVISIONS))
                for start, duration, pitches in notes:
                    study_note(pitches, start, duration, voice, round(places[start]), out)
            style = {4: "light-light", 8: "light-heavy"}.get(number)
            if style:
                out.append('      <barline location="right"><bar-style>{}</bar-style></barline>'.format(style))
            out.append('    </measure>')
    out += ['  </part>', '</score-partwise>', '']
    with open(path, "w", encoding="utf-8") as handle:
        handle.write("\n".join(out))


# ---------------------------------------------------------------------------
# Ode to Joy (zml)

# The measures as written, each with the symbols it carries: "[" opens an
# ending, ":|" closes the repeat at the measure's end, "]" closes an ending.
ODE = [
    ("B3:1 B3:1 C4:1 D4:1", ""),
    ("D4:1 C4:1 B3:1 A3:1", ""),
    ("G3:1 G3:1 A3:1 B3:1", ""),
    ("B3:1.5 A3:0.5 A3:2", "[ :|"),
    ("A3:1.5 G3:0.5 G3:2", "[ ]"),
    ("A3:1 A3:1 B3:1 G3:1", ""),
    ("A3:1 B3:0.5 C4:0.5 B3:1 G3:1", ""),
    ("A3:1 B3:0.5 C4:0.5 B3:1 A3:1", ""),
    ("G3:1 A3:1 D3:2", ""),
    ("B3:1 B3:1 C4:1 D4:1", ""),
    ("D4:1 C4:1 B3:1 A3:1", ""),
    ("G3:1 G3:1 A3:1 B3:1", ""),
    ("A3:1.5 G3:0.5 G3:2", ""),
]
ODE_SYSTEMS = [5, 4, 4]
ODE_PAGE = (1000, 1414)  # pixels of the page image
ODE_SPACE = 10.0         # pixels between two staff lines
ODE_LEFT, ODE_RIGHT = 70.0, 930.0
ODE_FIRST_TOP, ODE_SYSTEM_STEP = 200.0, 170.0  # staff tops, pixels
ODE_BOTTOM_LINE = diatonic("E3")  # a guitar's staff: E3 sounds on the bottom line


def fraction(value, size):
    return "{:.5f}".format(value / size)


def write_ode(path):
    width, height = ODE_PAGE
    out = ['<?xml version="1.0" encoding="UTF-8"?>',
           '<!-- Ode to Joy: a demo lesson of VLOne, written by write_lessons.py. One',
           '     guitar voice on one staff; measures 1 to 4 are played twice, the',
           '     second time with the second ending (measure 5), then measures 6 to 13.',
           '     Every note stands at the height of its pitch on a guitar staff. -->',
           '<root>',
           '  <config voices="1">',
           '    <bpm>100</bpm>',
           '    <part id="1">',
           '      <staff id="0">',
           '        <initial-key><fifths>1</fifths><mode>major</mode></initial-key>',
           '        <voice id="0" zml-voice="1" zml_sound_2_use="25">Guitar</voice>',
           '      </staff>',
           '    </part>',
           '  </config>',
           '  <score count_page="1" title="Ode to Joy">',
           '    <page id="0" count_sys="{}" width="{}" height="{}">'.format(len(ODE_SYSTEMS), width, height)]
    number, vtime = 0, 0.0
    for system, count in enumerate(ODE_SYSTEMS):
        top = ODE_FIRST_TOP + system * ODE_SYSTEM_STEP
        bottom = top + 4 * ODE_SPACE
        first = 225.0 if system == 0 else 255.0
        rest = (ODE_RIGHT - ODE_LEFT - first) / (count - 1)
        out.append('      <system id="{}" x_start="{}" x_end="{}" y_begin="{}" y_end="{}">'.format(
            system, fraction(ODE_LEFT, width), fraction(ODE_RIGHT, width), fraction(top - 40, height),
            fraction(bottom + 40, height)))
        out.append('        <voices><voice id="1" y="{}" h="{}" lines="5"/></voices>'.format(
            fraction(top, height), fraction(4 * ODE_SPACE, height)))
        left = ODE_LEFT
        for index in range(count):
            notes_text, symbols = ODE[number]
            number += 1
            measure_width = first if index == 0 else rest
            notes = events(notes_text)
            pad = (88.0 if system == 0 else 58.0) if index == 0 else 18.0
            places = spacing([notes], left + pad, left + measure_width - 22.0)
            out.append('        <measure x="{}">'.format(fraction(left, width)))
            for at, (start, duration, pitches) in enumerate(notes):
                items = []
                if at == 0 and number == 1:
                    items.append('<ts voice="1" x="{}" y="{}" beats="4" denom="4"/>'.format(
                        fraction(left + 55.0 - 4.5, width), fraction(top + 20.0 + 0.85, height)))
                if at == 0 and "[" in symbols:
                    items.append('<symbol voice="1" x="{}" y="{}">[</symbol>'.format(
                        fraction(left, width), fraction(top - 25.0, height)))
                for name in pitches:
                    step = diatonic(name) - ODE_BOTTOM_LINE
                    centre_y = bottom - step * ODE_SPACE / 2.0
                    # The reader moves x by 0.0045 and y by -0.0006 of the page;
                    # the head is drawn a quarter space right of the note's x.
                    x = places[start] + 6.0 - 2.5
                    items.append('<note voice="1" dur="{:g}" x="{:.5f}" y="{:.5f}" pitch="{}"/>'.format(
                        duration, x / width - 0.0045, centre_y / height + 0.0006, score_pitch(name)))
                out.append('          <event vtime="{:g}">{}</event>'.format(vtime + start, "".join(items)))
            end = vtime + 4.0
            for symbol in (s for s in symbols.split() if s != "["):
                out.append('          <event vtime="{:g}"><symbol voice="1" x="{}" y="{}">{}</symbol></event>'.format(
                    end, fraction(left + measure_width - 8.0, width), fraction(top - 25.0, height), symbol))
            out.append('        </measure>')
            left += measure_width
            vtime = end
        out.append('      </system>')
    out += ['    </page>', '  </score>', '</root>', '']
    with open(path, "w", encoding="utf-8") as handle:
        handle.write("\n".join(out))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else HERE
    write_study(os.path.join(folder, "study.musicxml"))
    write_ode(os.path.join(folder, "ode.zml"))
    return 0


if __name__ == "__main__":
    sys.exit(main())
