#pragma once

#include "core/tags/mp3tag2.h"
#include "core/tags/source_tags.h"

// The ID3v2.3 frames for the items of a source's tag that the ID3v2 component's fields do not
// hold, in the frames taggers and players read them from (composer TCOM, sort names TSOP...,
// MusicBrainz's track identifier UFID, every other freeform item a TXXX under its own name).
// In a fixed order: the named items as the table in the source file lists them, then the other
// freeform items by key. Items that describe the source's stream rather than the music (its
// encoder, gapless and loudness data) and empty items give none. They are added to the frames
// `tag` holds besides its fields (Tmp3Tag2::extraFrames). With `measuredLoudness` the source's
// REPLAYGAIN_* items are left out: the values measured while encoding take their place.
void AddExtraId3v2Frames(const SourceTags& tags, Tmp3Tag2& tag, bool measuredLoudness = false);
