// Refusal reasons name a file's codec the way users know it, not by FFmpeg's long name.

#include "core/audio/probe.h"
#include "core/conversion/source_problem.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace {

struct CodecName {
    AVCodecID id;
    const char* name;
};

TEST(CodecNames, KnownCodecsHaveTheirEverydayNames) {
    const CodecName cases[] = {
        {AV_CODEC_ID_AC3, "AC-3"},
        {AV_CODEC_ID_EAC3, "E-AC-3"},
        {AV_CODEC_ID_FLAC, "FLAC"},
        {AV_CODEC_ID_OPUS, "Opus"},
        {AV_CODEC_ID_MP3, "MP3"},
        {AV_CODEC_ID_MP2, "MP2"},
        {AV_CODEC_ID_DTS, "DTS"},
        {AV_CODEC_ID_TRUEHD, "Dolby TrueHD"},
        {AV_CODEC_ID_VORBIS, "Vorbis"},
        {AV_CODEC_ID_AAC, "AAC"},
        {AV_CODEC_ID_ALAC, "ALAC"},
        // Others keep FFmpeg's long name up to its bracket.
        {AV_CODEC_ID_AMR_NB, "AMR-NB"},
        {AV_CODEC_ID_PCM_S16LE, "PCM signed 16-bit little-endian"},
        {AV_CODEC_ID_NONE, "unknown"},
    };
    for (const CodecName& c : cases)
        EXPECT_EQ(audio::codecNameForUsers(c.id).toStdString(), c.name) << avcodec_get_name(c.id);
}

TEST(CodecNames, AnAc3FileIsRefusedAsAc3) {
    EXPECT_EQ(SourceProblem(testsupport::fixture("ac3.m4a")).toStdString(),
              "holds AC-3 audio; Quenby converts AAC and Apple Lossless");
}

} // namespace
