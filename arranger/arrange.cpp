#include "arranger/arrange.h"

#include "arranger/bars.h"
#include "arranger/column_fates.h"
#include "arranger/columns.h"
#include "arranger/technique_marks.h"

arranged_track arrange_track(const score& s, size_t track, const arrange_settings& settings)
{
    return arrange_track(s, track, settings, make_bar_grid(s));
}

arranged_track arrange_track(const score& s, size_t track, const arrange_settings& settings, const bar_grid& bars)
{
    prepared_track prepared = prepare_track(s, track, settings, make_neck(settings.instrument));
    arranged_track t = finish_track(prepared, finger_prepared(prepared, settings), bars, settings);
    name_chords(t, s, settings);
    mark_techniques(t, s, settings);
    return t;
}
