#include "arranger/columns.h"

arranged_track arrange_track(const score& s, size_t track, const arrange_settings& settings)
{
    const guitar& g = settings.instrument;
    prepared_track prepared = prepare_track(s, track, settings, make_neck(g));
    const fingering placed = settings.method == fingering_method::classic
                                 ? finger_track_classic(prepared.pitches, prepared.starts, g)
                                 : finger_track(prepared.pitches, prepared.starts, g, settings.span);
    return finish_track(prepared, placed, make_bar_grid(s), settings);
}
