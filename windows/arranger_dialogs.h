// The dialogs of the Arrange menu. Tuning (200): a drop-down list of the
// tunings and the octave of the file's notes; Capo (201): the fret of the
// capo, 0 to 12; Suggest (202): the best three guitars for the music with
// their figures, one of them chosen; Instrument (203): a drop-down list of
// the instruments (the guitar first). OK (Apply) takes the choice, Cancel,
// Escape and the Close of the system menu leave everything as it was.
#pragma once

#include <string>
#include <vector>

#include "arranger/suggest.h"
#include "windows/platform/platform.h"
#include "windows/user_config.h"

// True when the user chose OK; then `choice` holds the new tuning and octave.
bool ask_tuning(arranger_choice& choice);
// True when the user chose OK; then `choice` holds the instrument chosen,
// in its first tuning when that is another instrument.
bool ask_instrument(arranger_choice& choice);
// True when the user chose OK with a fret in range; then `choice` holds it.
bool ask_capo(arranger_choice& choice);
// The suggestion applied (an index of `best`, of the first three), or -1.
int ask_suggestion(const std::vector<suggestion>& best);

// What Suggest shows of one suggestion: "standard, capo 2, sounding" and
// "cost 12.5: 40 played, 2 folded, 0 dropped, 1 stretch, 9 frets moved".
std::string suggestion_title(const suggestion& s);
std::string suggestion_figures(const suggestion& s);

lresult TUNING_HANDLER(window_handle dialog, uint32_t message, wparam w, lparam l);
lresult CAPO_HANDLER(window_handle dialog, uint32_t message, wparam w, lparam l);
lresult INSTRUMENT_HANDLER(window_handle dialog, uint32_t message, wparam w, lparam l);
lresult SUGGEST_HANDLER(window_handle dialog, uint32_t message, wparam w, lparam l);
