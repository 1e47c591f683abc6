/*
 * Turns epoch seconds into local time stamps and UTC offsets for the zone named in TL::zone, which
 * the tests replace through Local for one scope at a time. East offsets are written without a sign
 * and west offsets with a minus. The zone can change while the process runs, so cached results
 * have to follow it.
 */
#include "Velmor/Time/Local.hpp"

#include <gtest/gtest.h>

#include "Velmor/Local.hpp"
#include "Velmor/detail/Runtime.hpp"

namespace {

namespace TL = Velmor::Time::Local;

struct ZoneCase {
    const char* zone;
    std::int64_t utc_time;
    const char* offset;
    const char* stamp;
};

// Epoch seconds are UTC; the stamps are what a server in that zone writes.
const ZoneCase CASES[] = {
    {"Asia/Kolkata", 1704067200, "0530", "2024-01-01 05:30:00 0530"},          // half-hour east
    {"America/New_York", 1704067200, "-0500", "2023-12-31 19:00:00 -0500"},    // local day before
    {"America/St_Johns", 1704067200, "-0330", "2023-12-31 20:30:00 -0330"},    // half-hour west
    {"Asia/Tokyo", 1704036600, "0900", "2024-01-01 00:30:00 0900"},            // local year after
    {"Europe/Dublin", -1893456000, "-0026", "1909-12-31 23:34:39 -0026"},      // west under one hour
    {"Africa/Monrovia", -315576000, "-0045", "1960-01-01 11:15:30 -0045"},     // -0:44:30
    {"UTC", 1704067200, "0000", "2024-01-01 00:00:00 0000"},
};

TEST(TimeLocal, StampsAndOffsetsPerZone) {
    for (const auto& c : CASES) {
        SCOPED_TRACE(c.zone);
        Velmor::Local zone(TL::zone, std::string(c.zone));
        // Offsets with odd seconds go down to a whole minute: Dublin was 25 minutes 21 seconds
        // west, so midnight UTC reads 23:34:39 and the offset -0026.
        EXPECT_EQ(TL::get_server_offset_as_offset_string(c.utc_time), c.offset);
        EXPECT_EQ(TL::localtime2timestamp(c.utc_time), c.stamp);
    }
}

TEST(TimeLocal, CurrentOffsetInSeconds) {
    // These zones keep one offset all year, so the result doesn't depend on the day of the run;
    // 5.5 hours * 3600 = 19800.
    const std::pair<const char*, std::int64_t> cases[] = {{"Asia/Kolkata", 19800}, {"Asia/Tokyo", 32400}, {"UTC", 0}};
    for (const auto& [name, seconds] : cases) {
        Velmor::Local zone(TL::zone, std::string(name));
        EXPECT_EQ(TL::get_server_offset_in_seconds(), seconds) << name;
    }
    // A zone without daylight saving: the sign of a west offset counts.
    Velmor::Local zone(TL::zone, std::string("America/Panama"));
    EXPECT_EQ(TL::get_server_offset_as_offset_string(), "-0500");
    EXPECT_EQ(TL::get_server_offset_in_seconds(), -18000);
}

TEST(TimeLocal, DelimiterAndCacheFollowTheArguments) {
    Velmor::Local zone(TL::zone, std::string("Asia/Kolkata"));
    EXPECT_EQ(TL::localtime2timestamp(1704067200, "T"), "2024-01-01T05:30:00 0530");
    EXPECT_EQ(TL::localtime2timestamp(1704067200, "T"), "2024-01-01T05:30:00 0530");
    // The second is the same but the delimiter is back to a space, so a stamp cached for "T" must
    // not be returned.
    EXPECT_EQ(TL::localtime2timestamp(1704067200), "2024-01-01 05:30:00 0530");
    EXPECT_EQ(TL::localtime2timestamp(1704067201), "2024-01-01 05:30:01 0530");
    {
        Velmor::Local other(TL::zone, std::string("UTC"));
        EXPECT_EQ(TL::localtime2timestamp(1704067201), "2024-01-01 00:00:01 0000");
    }
}

TEST(TimeLocal, UnknownOrUnsafeZoneIsRefused) {
    // One name has no file, two lead out of the zone directory, and zone.tab is a table, not a
    // zone. The error comes when the zone is used, not when it is assigned.
    for (const char* bad : {"No/Such_Zone", "../../etc/passwd", "/etc/passwd", "zone.tab"}) {
        Velmor::Local zone(TL::zone, std::string(bad));
        EXPECT_THROW(TL::localtime2timestamp(0), Velmor::PlainError) << bad;
    }
}

}  // namespace
