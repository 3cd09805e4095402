// SPDX-License-Identifier: MIT
// libsndfile's channel map entries and the speaker bits of a channel mask.
#include <utility>

#include "ChannelLayout.h"
#include "Sndfile.h"

namespace quelmar::sndfile {

namespace {

using namespace channels;

// Each speaker with the entry libsndfile writes for it; the entries that name a
// speaker in other words follow.
constexpr std::pair<int, uint32_t> kEntries[] = {
    {SF_CHANNEL_MAP_LEFT, kFrontLeft},
    {SF_CHANNEL_MAP_RIGHT, kFrontRight},
    {SF_CHANNEL_MAP_CENTER, kFrontCenter},
    {SF_CHANNEL_MAP_LFE, kLowFrequency},
    {SF_CHANNEL_MAP_REAR_LEFT, kBackLeft},
    {SF_CHANNEL_MAP_REAR_RIGHT, kBackRight},
    {SF_CHANNEL_MAP_FRONT_LEFT_OF_CENTER, kFrontLeftOfCenter},
    {SF_CHANNEL_MAP_FRONT_RIGHT_OF_CENTER, kFrontRightOfCenter},
    {SF_CHANNEL_MAP_REAR_CENTER, kBackCenter},
    {SF_CHANNEL_MAP_SIDE_LEFT, kSideLeft},
    {SF_CHANNEL_MAP_SIDE_RIGHT, kSideRight},
    {SF_CHANNEL_MAP_TOP_CENTER, kTopCenter},
    {SF_CHANNEL_MAP_TOP_FRONT_LEFT, kTopFrontLeft},
    {SF_CHANNEL_MAP_TOP_FRONT_CENTER, kTopFrontCenter},
    {SF_CHANNEL_MAP_TOP_FRONT_RIGHT, kTopFrontRight},
    {SF_CHANNEL_MAP_TOP_REAR_LEFT, kTopBackLeft},
    {SF_CHANNEL_MAP_TOP_REAR_CENTER, kTopBackCenter},
    {SF_CHANNEL_MAP_TOP_REAR_RIGHT, kTopBackRight},
    {SF_CHANNEL_MAP_FRONT_LEFT, kFrontLeft},
    {SF_CHANNEL_MAP_FRONT_RIGHT, kFrontRight},
    {SF_CHANNEL_MAP_FRONT_CENTER, kFrontCenter},
    {SF_CHANNEL_MAP_MONO, kFrontCenter},
};

}  // namespace

uint32_t SpeakerOfMapEntry(int entry) {
    for (const auto& [e, speaker] : kEntries)
        if (e == entry) return speaker;
    return 0;
}

int MapEntryOfSpeaker(uint32_t speaker) {
    for (const auto& [e, s] : kEntries)
        if (s == speaker) return e;
    return SF_CHANNEL_MAP_INVALID;
}

}  // namespace quelmar::sndfile
