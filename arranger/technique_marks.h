// The arranger's pass that writes the techniques of a fingered track
// (arranger/technique.h) into its notes.
#pragma once

#include "arranger/arrangement.h"

// Marks the notes on strings of `t`, arranged from track `t.index` of `s`:
// their bends and vibrato, and hammer-ons, pull-offs and slides between
// notes that follow on one string. Nothing else of `t` changes.
//
// The connecting rules, for note B after note A on the same string and
// channel, B the only note on a string in its column:
// - a slide when A's pitch wheel ramps by exactly the interval from A to B
//   (a bend without release up to B, or a dip down to it) and B starts at
//   most a strum after A ends; A's bend is then not written;
// - else, on a guitar program (General MIDI 25-32, the track's first
//   program change) and when B starts while A still sounds: a hammer-on
//   (B higher) or pull-off (B lower) when the frets lie within the hand's
//   reach (`span` - 1 frets apart, or either an open string), and a slide
//   when they lie further apart;
// - a note with a bend keeps its bend and is not marked as reached.
void mark_techniques(arranged_track& t, const score& s, const arrange_settings& settings);
