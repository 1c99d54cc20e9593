/*
 * Arranges one track as a chain: settings are resolved to one guitar, the notes prepared against
 * its neck, fingered, finished into columns with bars, then chords and techniques are added to
 * that result in place.
 */
#include "arranger/arrange.h"

#include "arranger/bars.h"
#include "arranger/column_fates.h"
#include "arranger/columns.h"
#include "arranger/fingering.h"
#include "arranger/technique_marks.h"

arranged_track arrange_track(const score& s, size_t track, const arrange_settings& settings)
{
    return arrange_track(s, track, settings, make_bar_grid(s));
}

arrange_settings settings_for_track(const score& s, size_t track, const arrange_settings& settings)
{
    // The bounds check keeps the program lookup below off a track that does not exist.
    if (!settings.instrument_auto || track >= s.tracks.size())
        return settings;
    arrange_settings own = settings;
    // Cleared so that resolving these settings again returns them unchanged.
    own.instrument_auto = false;
    own.instrument = instrument_for_program(arranged_program(s.tracks[track], settings.channels));
    // The line above replaced the whole guitar, so the capo must be put back after it.
    own.instrument.capo = settings.instrument.capo;
    return own;
}

arranged_track arrange_track(const score& s, size_t track, const arrange_settings& given, const bar_grid& bars)
{
    const arrange_settings settings = settings_for_track(s, track, given);
    prepared_track prepared = prepare_track(s, track, settings, make_neck(settings.instrument));
    arranged_track t = finish_track(prepared, finger_prepared(prepared, settings), bars, settings);
    name_chords(t, s, settings);
    mark_techniques(t, s, settings);
    return t;
}
