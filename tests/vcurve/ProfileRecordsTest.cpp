// System Profile records: the split of a System file, the record line, the means, the order.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vb/core/VbFormat.h"
#include "vcurve/core/ProfileRecords.h"

using namespace vcurve;

namespace {

using Lines = std::vector<std::string>;

const char* kRecA = "Y 2026/03/14 21:00:00 -12.34 -0.100000 0.120000 0.0000 0.0000 3 4 ";
// Its comment holds two blanks in a row, so the comment tests can check that inner spacing
// survives.
const char* kRecB = "Y 2026/03/15 22:30:05 10.00 -0.200000 0.140000 0.0000 0.0000 5 6 clear  sky";
// Marked N, so the means must leave it out; its figures are large enough that including it would
// move every mean visibly.
const char* kRecN = "N 2026/03/16 20:00:00 99.00 -9.000000 9.000000 0.0000 0.0000 7 8 ";

}  // namespace

// The header runs up to and including the first line that contains "[Data]". Every later non-empty
// line is a record, even another "[Data]" line.
TEST(SystemFileSplit, HeaderEndsAtTheFirstDataLine) {
    struct Case {
        std::string name;
        std::string text;
        Lines header, records;
    };
    // Lines are split on CR LF. Empty lines are dropped, but a line of blanks is kept. Without a
    // line containing "[Data]", compared case-sensitively, every line is header and no line is a
    // record.
    const std::vector<Case> cases = {
        {"\"[Data]\" inside other text ends the header",
         "[Config]\r\nA=1\r\nold [Data] line\r\nY rec\r\n",
         {"[Config]", "A=1", "old [Data] line"},
         {"Y rec"}},
        {"a second \"[Data]\" line is a record",
         "[Config]\r\n[Data]\r\nY one\r\n[Data]\r\n",
         {"[Config]", "[Data]"},
         {"Y one", "[Data]"}},
        {"no \"[Data]\": all header, no records",
         "[Config]\r\nA=1\r\nY looks like a record\r\n",
         {"[Config]", "A=1", "Y looks like a record"},
         {}},
        {"empty lines are ignored, a line of blanks is a record",
         "[Data]\r\n\r\nY one\r\n\r\n   \r\n",
         {"[Data]"},
         {"Y one", "   "}},
        {"the match is case-sensitive", "[data]\r\nY one\r\n", {"[data]", "Y one"}, {}},
        {"no final line break", "[Data]\r\nY one", {"[Data]"}, {"Y one"}},
    };
    for (const Case& c : cases) {
        // SplitTextLines runs first, so SplitSystemFileLines only ever sees whole lines without
        // their breaks; the last line counts even with no break after it.
        const SystemFileParts p = SplitSystemFileLines(SplitTextLines(c.text));
        EXPECT_EQ(p.header, c.header) << c.name;
        EXPECT_EQ(p.records, c.records) << c.name;
    }
}

TEST(ProfileMeans, OverTheRecordsInUse) {
    struct Case {
        std::string name;
        Lines records;
        ProfileMeansStatus status;
        double left, right, pid, leftPoints, rightPoints;
        int count;
    };
    // Worked figures for the first case: only kRecA and kRecB are in use. The left slope is (-0.1
    // + -0.2) / 2 = -0.15 and the right slope is (0.12 + 0.14) / 2 = 0.13. The PID is (|-12.34| +
    // 10.00) / 2 = 11.17. The points are sums, not means: 3 + 5 = 8 and 4 + 6 = 10.
    const std::vector<Case> cases = {
        {"PIDs are averaged by size, slopes with their signs",
         {kRecA, kRecB, kRecN},
         ProfileMeansStatus::Ok,
         -0.15,
         0.13,
         11.17,
         8,
         10,
         2},
        {"all marked N: zeros, no error", {kRecN, kRecN}, ProfileMeansStatus::Ok, 0, 0, 0, 0, 0, 0},
        {"a lower-case y is not in use",
         {std::string("y") + (kRecA + 1)},
         ProfileMeansStatus::Ok,
         0,
         0,
         0,
         0,
         0,
         0},
        {"a line of blanks is never in use",
         {"   ", kRecB},
         ProfileMeansStatus::Ok,
         -0.2,
         0.14,
         10,
         5,
         6,
         1},
        {"a malformed record not in use disturbs nothing",
         {"N x", kRecB},
         ProfileMeansStatus::Ok,
         -0.2,
         0.14,
         10,
         5,
         6,
         1},
        {"empty profile", {}, ProfileMeansStatus::EmptyList, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        const ProfileMeansResult r = ComputeProfileMeans(c.records);
        // ASSERT returns from the whole test, so a wrong status stops the cases after it.
        ASSERT_EQ(r.status, c.status) << c.name;
        // A status other than Ok carries no figures worth comparing, so only the status is
        // checked.
        if (r.status != ProfileMeansStatus::Ok) continue;
        EXPECT_NEAR(r.means.leftSlope, c.left, 1e-6) << c.name;
        EXPECT_NEAR(r.means.rightSlope, c.right, 1e-6) << c.name;
        EXPECT_NEAR(r.means.pid, c.pid, 1e-5) << c.name;
        EXPECT_EQ(r.means.leftPoints, c.leftPoints) << c.name;
        EXPECT_EQ(r.means.rightPoints, c.rightPoints) << c.name;
        EXPECT_EQ(r.means.count, c.count) << c.name;
    }
}

// The status, the error number and the error text are separate members, so a caller can tell a
// failure from zero means.
TEST(ProfileMeans, FailuresAreNamedApartFromTheFigures) {
    const ProfileMeansResult empty = ComputeProfileMeans({});
    // The empty list gets this exact number and a description with a blank at each end.
    EXPECT_EQ(empty.errorNumber, -2147220480);
    EXPECT_EQ(empty.errorDescription, " Input Data Array is Empty ");

    struct Case {
        std::string name, record;
        int number;
    };
    const std::vector<Case> cases = {
        {"fewer than ten fields", "Y 2026/03/14 21:00:00 1.00 -0.1 0.1 0.0000 0.0000 3", 9},
        {"a slope that is not a number", "Y 2026/03/14 21:00:00 1.00 steep 0.1 0 0 3 4 ", 13},
        {"a count that is not a number", "Y 2026/03/14 21:00:00 1.00 -0.1 0.1 0 0 3 x ", 13},
    };
    for (const Case& c : cases) {
        // A valid record in use comes first, so these cases show that one malformed record in use
        // still fails the whole list.
        const ProfileMeansResult r = ComputeProfileMeans({kRecA, c.record});
        EXPECT_EQ(r.status, ProfileMeansStatus::MalformedRecordInUse) << c.name;
        EXPECT_EQ(r.errorNumber, c.number) << c.name;
    }
}

// A fresh record with the default formats writes the date with '/' and the time with ':'. It
// writes the figures as given, 0.0000 for both deviations, 0 for both counts, and a trailing
// blank.
TEST(ProfileRecordLine, FreshRebuiltAndComment) {
    NewProfileRecordFields f;
    f.savedAt = {2026, 3, 4, 5, 6, 7};
    f.pid = "123.45";
    f.leftSlope = "-0.101234";
    f.rightSlope = "0.098765";
    const std::string fresh = NewProfileRecord(f, RegionalFormats{});
    EXPECT_EQ(fresh, "Y 2026/03/04 05:06:07 123.45 -0.101234 0.098765 0.0000 0.0000 0 0 ");
    const std::vector<std::string> fields = SplitProfileFields(fresh);
    // Eleven fields, because the trailing blank yields an empty comment field.
    ASSERT_EQ(fields.size(), 11u);
    EXPECT_EQ(ProfileComment(fields), "");

    // Two blanks inside a comment survive: fields 11 on are joined with single blanks.
    EXPECT_EQ(ProfileComment(SplitProfileFields(kRecB)), "clear  sky");
    // ProfileCommentText differs from ProfileComment only by the blank it puts in front.
    EXPECT_EQ(ProfileCommentText(SplitProfileFields(kRecB)), " clear  sky");

    // A rebuilt record zeroes the figures the grid does not show and trims both ends.
    EXPECT_EQ(RebuildProfileRecord("N", "2026/03/15   22:30:05", "10.00", "-0.200000", "0.140000",
                                   "clear  sky"),
              "N 2026/03/15 22:30:05 10.00 -0.200000 0.140000 0.0000 0.0000 0 0 clear  sky");
    EXPECT_EQ(RebuildProfileRecord("Y", "2026/03/15 22:30:05", "1", "-1", "1", ""),
              "Y 2026/03/15 22:30:05 1 -1 1 0.0000 0.0000 0 0");
}

TEST(ProfileRecordLine, WrittenUnderOneLocaleReadsUnderTheOther) {
    NewProfileRecordFields f;
    f.savedAt = {2026, 12, 31, 23, 59, 58};
    f.pid = "11,50";
    f.leftSlope = "-0,100000";
    f.rightSlope = "0,120000";
    f.leftStdDev = 0.25;
    // The formats are the decimal separator, then the date and time separators, as the written
    // line below shows: '-' between date parts and '.' between time parts.
    const RegionalFormats comma{',', '-', '.'};
    const std::string written = NewProfileRecord(f, comma);
    EXPECT_EQ(written, "Y 2026-12-31 23.59.58 11,50 -0,100000 0,120000 0,5000 0,0000 0 0 ");

    const RegionalFormats dot{};
    // A second record written with the default formats. Its PID is negative, so the mean also
    // tests averaging by size.
    f.pid = "-8.50";
    f.leftSlope = "-0.300000";
    f.rightSlope = "0.160000";
    const std::string writtenDot = NewProfileRecord(f, dot);

    // Whatever this machine writes, both read the same.
    for (char sep : {'.', ','}) {
        // The separator is process-wide state. Both records must read the same under either
        // setting: PID (11.5 + 8.5) / 2 = 10 and left slope (-0.1 + -0.3) / 2 = -0.2.
        vb::SetFormatDecimalSeparator(sep);
        const ProfileMeansResult r = ComputeProfileMeans({written, writtenDot});
        ASSERT_EQ(r.status, ProfileMeansStatus::Ok) << sep;
        EXPECT_NEAR(r.means.pid, 10.0, 1e-6) << sep;
        EXPECT_NEAR(r.means.leftSlope, -0.2, 1e-6) << sep;
        // The date read from the comma-format record ignores which separators it was written with.
        EXPECT_EQ(ProfileRecordTime(written), (ProfileDateTime{2026, 12, 31, 23, 59, 58}));
        EXPECT_EQ(ProfileRecordTime(writtenDot), (ProfileDateTime{2026, 12, 31, 23, 59, 58}));
    }
    // Restores the default separator so later tests do not inherit ','.
    vb::SetFormatDecimalSeparator('.');
}

// Accepts '/' or '.' separators and unpadded parts, and checks real calendar dates: 2024 was a
// leap year and 2026 is not. It rejects month 13, hour 24, a two-part date, a word for a time and
// empty strings.
TEST(ProfileRecordTime, ReadsOnlyRealDatesAndTimes) {
    struct Case {
        std::string date, time;
        bool ok;
    };
    const std::vector<Case> cases = {
        {"2026/03/14", "21:00:00", true},
        {"2026.3.4", "1.02.03", true},
        {"2024/02/29", "00:00:00", true},
        {"2026/02/29", "00:00:00", false},
        {"2026/13/01", "00:00:00", false},
        {"2026/03/14", "24:00:00", false},
        {"14/03", "21:00:00", false},
        {"2026/03/14", "noon", false},
        {"", "", false},
    };
    // Only the presence of a value is checked, not the parsed parts.
    for (const Case& c : cases)
        EXPECT_EQ(ParseProfileDateTime(c.date, c.time).has_value(), c.ok)
            << c.date << " " << c.time;
}

// Records sort by their date and time alone, so the N record still takes its place: 03/16, 03/15,
// 03/14 newest first.
TEST(ProfileSort, NewestOrOldestFirstAndACorruptedRecordStopsIt) {
    std::vector<std::string> records = {kRecA, kRecN, kRecB};
    EXPECT_TRUE(SortProfileRecords(records, true).ok);
    EXPECT_EQ(records, (std::vector<std::string>{kRecN, kRecB, kRecA}));
    EXPECT_TRUE(SortProfileRecords(records, false).ok);
    EXPECT_EQ(records, (std::vector<std::string>{kRecA, kRecB, kRecN}));

    // Equal times keep their order.
    const std::string a2 = std::string(kRecA) + "second";
    records = {kRecA, a2};
    SortProfileRecords(records, true);
    EXPECT_EQ(records, (std::vector<std::string>{kRecA, a2}));

    // "[Data]" has no readable date, so the sort reports failure with error number 9.
    records = {kRecA, "[Data]", kRecB};
    const ProfileSortResult r = SortProfileRecords(records, true);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.errorNumber, 9);
}
