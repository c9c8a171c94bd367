// The wave parameter panel's rules without widgets: each scroll bar and its box, the short pulse
// width and the baud rate, HighCompressMode, and the failures kept beside their box.

#include "panel/wave_panel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace tonemak {
namespace {

const char* nameOf(PanelBox box) {
    switch (box) {
        case PanelBox::Volume:
            return "Text2";
        case PanelBox::CutLevel:
            return "Text3";
        case PanelBox::PulseWidth:
            return "Text4";
        case PanelBox::BaudRate:
            return "Text5";
    }
    return "?";
}

// Everything the panel holds, to tell that a failure moved nothing.
std::vector<std::string> shown(const WavePanel& panel) {
    std::vector<std::string> state = {
        "HScroll1=" + std::to_string(panel.value(PanelBar::Volume)),
        "HScroll2=" + std::to_string(panel.value(PanelBar::CutLevel)),
        "HighCompressMode=" + std::to_string(panel.highCompressMode()),
        "SavedBaudRate=" + panel.savedBaudRate(),
    };
    for (PanelBox box :
         {PanelBox::Volume, PanelBox::CutLevel, PanelBox::PulseWidth, PanelBox::BaudRate})
        state.push_back(std::string(nameOf(box)) + "=" + panel.text(box));
    return state;
}

void expectNotFailed(const WavePanel& panel) {
    for (PanelBox box :
         {PanelBox::Volume, PanelBox::CutLevel, PanelBox::PulseWidth, PanelBox::BaudRate})
        EXPECT_EQ(panel.failure(box), nullptr) << nameOf(box);
}

TEST(WavePanel, InitialState) {
    const WavePanel panel;
    EXPECT_EQ(panel.text(PanelBox::Volume), "100");
    EXPECT_EQ(panel.text(PanelBox::CutLevel), "100");
    EXPECT_EQ(panel.text(PanelBox::PulseWidth), "333.3333");
    EXPECT_EQ(panel.text(PanelBox::BaudRate), "2000");
    EXPECT_EQ(panel.value(PanelBar::Volume), 100);
    EXPECT_EQ(panel.value(PanelBar::CutLevel), 100);
    EXPECT_EQ(WavePanel::maximum(PanelBar::Volume), 300);
    EXPECT_EQ(WavePanel::maximum(PanelBar::CutLevel), 100);
    EXPECT_FALSE(panel.highCompressMode());
    EXPECT_EQ(panel.savedBaudRate(), "");
    expectNotFailed(panel);
}

// A text given to a volume or cut-level box moves its bar. A bar that takes a new value rewrites
// the box with it and asks for one redraw; a bar given the value it has raises nothing, so the
// box keeps the text and the core reads it.
TEST(WavePanel, TextSettlesWithItsScrollBar) {
    struct Row {
        const char* name;
        PanelBox box;
        const char* text;
        int value;
        const char* settled;
        bool redraw;
    };
    const Row rows[] = {
        {"volume 12.6", PanelBox::Volume, "12.6", 13, "13", true},
        {"volume 100.4 kept", PanelBox::Volume, "100.4", 100, "100.4", false},
        {"volume 12.5 to even", PanelBox::Volume, "12.5", 12, "12", true},
        {"volume 13.5 to even", PanelBox::Volume, "13.5", 14, "14", true},
        {"volume 99.5 to even kept", PanelBox::Volume, "99.5", 100, "99.5", false},
        {"volume 250", PanelBox::Volume, "250", 250, "250", true},
        {"volume 0", PanelBox::Volume, "0", 0, "0", true},
        {"volume 300", PanelBox::Volume, "300", 300, "300", true},
        {"volume -0.4 rounds to 0", PanelBox::Volume, "-0.4", 0, "0", true},
        {"volume blanks around", PanelBox::Volume, " 42 ", 42, "42", true},
        {"volume leading zeros", PanelBox::Volume, "007", 7, "7", true},
        {"volume exponent kept", PanelBox::Volume, "1e2", 100, "1e2", false},
        {"volume hexadecimal", PanelBox::Volume, "&H1F", 31, "31", true},
        {"cut 12.6", PanelBox::CutLevel, "12.6", 13, "13", true},
        {"cut 100.4 kept", PanelBox::CutLevel, "100.4", 100, "100.4", false},
        {"cut 12.5 to even", PanelBox::CutLevel, "12.5", 12, "12", true},
        {"cut 13.5 to even", PanelBox::CutLevel, "13.5", 14, "14", true},
        {"cut 0", PanelBox::CutLevel, "0", 0, "0", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WavePanel panel;
        const bool volume = row.box == PanelBox::Volume;
        const PanelBar bar = volume ? PanelBar::Volume : PanelBar::CutLevel;
        const PanelBar otherBar = volume ? PanelBar::CutLevel : PanelBar::Volume;
        const PanelChange change = panel.changeText(row.box, row.text);
        EXPECT_EQ(panel.value(bar), row.value);
        EXPECT_EQ(panel.text(row.box), row.settled);
        EXPECT_EQ(change.redraw, row.redraw);
        EXPECT_EQ(change.value(bar), row.redraw);
        EXPECT_EQ(change.text(row.box), row.redraw && std::string(row.text) != row.settled);
        EXPECT_FALSE(change.value(otherBar));
        EXPECT_EQ(panel.value(otherBar), 100);
        EXPECT_EQ(panel.text(PanelBox::PulseWidth), "333.3333");
        EXPECT_EQ(panel.text(PanelBox::BaudRate), "2000");
        EXPECT_FALSE(change.failed.has_value());
        expectNotFailed(panel);
    }
}

// A bar that takes a new value shows it in its box and asks for a redraw; a bar given the value
// it has raises nothing.
TEST(WavePanel, ScrollBarWritesItsBox) {
    struct Row {
        const char* name;
        PanelBar bar;
        int value;
        const char* text;
        bool redraw;
    };
    const Row rows[] = {
        {"volume 250", PanelBar::Volume, 250, "250", true},
        {"volume 0", PanelBar::Volume, 0, "0", true},
        {"volume 300", PanelBar::Volume, 300, "300", true},
        {"volume given its value", PanelBar::Volume, 100, "100", false},
        {"cut 50", PanelBar::CutLevel, 50, "50", true},
        {"cut given its value", PanelBar::CutLevel, 100, "100", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WavePanel panel;
        const PanelBox box = row.bar == PanelBar::Volume ? PanelBox::Volume : PanelBox::CutLevel;
        const PanelChange change = panel.changeValue(row.bar, row.value);
        EXPECT_EQ(panel.value(row.bar), row.value);
        EXPECT_EQ(panel.text(box), row.text);
        EXPECT_EQ(change.redraw, row.redraw);
        EXPECT_EQ(change.text(box), row.redraw);
        EXPECT_FALSE(change.value(row.bar));  // the event's own value, not one it caused
    }
}

// A box that keeps a text its bar agrees with (100.4 at 100) is rewritten as soon as the bar
// moves, and every step of the bar asks for a redraw.
TEST(WavePanel, BarSteppedFromAKeptText) {
    WavePanel panel;
    panel.changeText(PanelBox::Volume, "100.4");
    for (int value = 101; value <= 250; ++value) {
        const PanelChange change = panel.changeValue(PanelBar::Volume, value);
        ASSERT_TRUE(change.redraw);
        ASSERT_EQ(panel.text(PanelBox::Volume), std::to_string(value));
    }
    EXPECT_EQ(panel.text(PanelBox::Volume), "250");
}

// A text that a box's rule cannot take is kept as the box's failure and changes nothing else:
// no bar, no other text, no redraw. The next change that is taken clears it, and the pair
// follows again.
TEST(WavePanel, FailuresKeptBesideTheBox) {
    struct Row {
        const char* name;
        PanelBox box;
        const char* text;
        int number;
        const char* description;
        const char* validText;
        const char* partnerAfter;  // the bar's value or the other box's text
    };
    const Row rows[] = {
        {"volume 301", PanelBox::Volume, "301", 380, "Invalid property value", "50", "50"},
        {"volume 300.6", PanelBox::Volume, "300.6", 380, "Invalid property value", "50", "50"},
        {"volume -1", PanelBox::Volume, "-1", 380, "Invalid property value", "50", "50"},
        {"volume -0.6", PanelBox::Volume, "-0.6", 380, "Invalid property value", "50", "50"},
        {"volume &HFFFF", PanelBox::Volume, "&HFFFF", 380, "Invalid property value", "50", "50"},
        {"volume cleared", PanelBox::Volume, "", 13, "Type mismatch", "50", "50"},
        {"volume minus sign", PanelBox::Volume, "-", 13, "Type mismatch", "50", "50"},
        {"volume letters", PanelBox::Volume, "abc", 13, "Type mismatch", "50", "50"},
        {"volume number and letters", PanelBox::Volume, "12abc", 13, "Type mismatch", "50", "50"},
        {"volume 40000", PanelBox::Volume, "40000", 6, "Overflow", "50", "50"},
        {"volume -32769", PanelBox::Volume, "-32769", 6, "Overflow", "50", "50"},
        {"cut 101", PanelBox::CutLevel, "101", 380, "Invalid property value", "50", "50"},
        {"cut 100.6", PanelBox::CutLevel, "100.6", 380, "Invalid property value", "50", "50"},
        {"cut -1", PanelBox::CutLevel, "-1", 380, "Invalid property value", "50", "50"},
        {"cut cleared", PanelBox::CutLevel, "", 13, "Type mismatch", "50", "50"},
        {"cut 40000", PanelBox::CutLevel, "40000", 6, "Overflow", "50", "50"},
        {"baud cleared", PanelBox::BaudRate, "", 11, "Division by zero", "1200", "555.5556"},
        {"baud 0", PanelBox::BaudRate, "0", 11, "Division by zero", "1200", "555.5556"},
        {"baud letters", PanelBox::BaudRate, "bps", 11, "Division by zero", "1200", "555.5556"},
        {"width cleared", PanelBox::PulseWidth, "", 11, "Division by zero", "500", "1333.333"},
        {"width 0", PanelBox::PulseWidth, "0.0", 11, "Division by zero", "500", "1333.333"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WavePanel panel;
        std::vector<std::string> expected = shown(panel);
        for (std::string& line : expected)
            if (line.rfind(std::string(nameOf(row.box)) + "=", 0) == 0)
                line = std::string(nameOf(row.box)) + "=" + row.text;

        const PanelChange change = panel.changeText(row.box, row.text);
        EXPECT_EQ(shown(panel), expected);
        ASSERT_TRUE(change.failed.has_value());
        EXPECT_EQ(*change.failed, row.box);
        const Error* failure = panel.failure(row.box);
        ASSERT_NE(failure, nullptr);
        EXPECT_EQ(failure->number(), row.number);
        EXPECT_EQ(failure->description(), row.description);
        EXPECT_FALSE(change.redraw);
        EXPECT_EQ(change.texts, (std::array<bool, 4>{}));
        EXPECT_EQ(change.values, (std::array<bool, 2>{}));
        for (PanelBox other :
             {PanelBox::Volume, PanelBox::CutLevel, PanelBox::PulseWidth, PanelBox::BaudRate})
            if (other != row.box) {
                EXPECT_EQ(panel.failure(other), nullptr) << nameOf(other);
            }

        const PanelChange taken = panel.changeText(row.box, row.validText);
        EXPECT_FALSE(taken.failed.has_value());
        expectNotFailed(panel);
        if (row.box == PanelBox::Volume)
            EXPECT_EQ(std::to_string(panel.value(PanelBar::Volume)), row.partnerAfter);
        else if (row.box == PanelBox::CutLevel)
            EXPECT_EQ(std::to_string(panel.value(PanelBar::CutLevel)), row.partnerAfter);
        else if (row.box == PanelBox::PulseWidth)
            EXPECT_EQ(panel.text(PanelBox::BaudRate), row.partnerAfter);
        else
            EXPECT_EQ(panel.text(PanelBox::PulseWidth), row.partnerAfter);
    }
}

// A failed box keeps the failure of its latest change, and is cleared also when the other side
// of the pair rewrites it.
TEST(WavePanel, FailureFollowsTheLatestChange) {
    WavePanel panel;
    panel.changeText(PanelBox::Volume, "abc");
    EXPECT_EQ(panel.failure(PanelBox::Volume)->number(), 13);
    panel.changeText(PanelBox::Volume, "400");
    EXPECT_EQ(panel.failure(PanelBox::Volume)->number(), 380);
    EXPECT_EQ(panel.failure(PanelBox::Volume)->description(), "Invalid property value");
    panel.changeValue(PanelBar::Volume, 60);
    EXPECT_EQ(panel.text(PanelBox::Volume), "60");
    EXPECT_EQ(panel.failure(PanelBox::Volume), nullptr);

    panel.changeText(PanelBox::BaudRate, "");
    EXPECT_NE(panel.failure(PanelBox::BaudRate), nullptr);
    PanelChange change = panel.changeText(PanelBox::PulseWidth, "500");
    EXPECT_EQ(panel.text(PanelBox::BaudRate), "1333.333");
    EXPECT_TRUE(change.text(PanelBox::BaudRate));
    EXPECT_EQ(panel.failure(PanelBox::BaudRate), nullptr);
    panel.changeText(PanelBox::PulseWidth, "0");
    EXPECT_NE(panel.failure(PanelBox::PulseWidth), nullptr);
    change = panel.changeText(PanelBox::BaudRate, "2000");
    EXPECT_EQ(panel.text(PanelBox::PulseWidth), "333.3333");
    EXPECT_EQ(panel.failure(PanelBox::PulseWidth), nullptr);
    expectNotFailed(panel);
}

// The short pulse width follows the baud rate by "0.0000"; the baud rate keeps its text as
// typed, and nothing is redrawn.
TEST(WavePanel, PulseWidthFollowsBaudRate) {
    struct Row {
        const char* baudRate;
        const char* width;
    };
    const Row rows[] = {
        {"2000", "333.3333"},    {"2100", "317.4603"},  {"1200", "555.5556"},
        {"-2000", "-333.3333"},  {"30000", "22.2222"},  {" 2 000 ", "333.3333"},
        {"2000bps", "333.3333"}, {"&H7D0", "333.3333"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.baudRate);
        WavePanel panel;
        panel.changeText(PanelBox::BaudRate, "1000");
        EXPECT_EQ(panel.text(PanelBox::PulseWidth), "666.6667");
        const PanelChange change = panel.changeText(PanelBox::BaudRate, row.baudRate);
        EXPECT_EQ(panel.text(PanelBox::PulseWidth), row.width);
        EXPECT_EQ(panel.text(PanelBox::BaudRate), row.baudRate);
        EXPECT_TRUE(change.text(PanelBox::PulseWidth));
        EXPECT_FALSE(change.text(PanelBox::BaudRate));
        EXPECT_FALSE(change.redraw);
        expectNotFailed(panel);
    }
}

// An edit of the short pulse width sets the baud rate by "0.000" from the width as typed; the
// width is not written back.
TEST(WavePanel, BaudRateFollowsPulseWidth) {
    struct Row {
        const char* width;
        const char* baudRate;
    };
    const Row rows[] = {
        {"317.4603", "2100.000"},   {"555.5556", "1200.000"}, {"333.33333", "2000.000"},
        {"-333.3333", "-2000.000"}, {"500", "1333.333"},      {"90.7029", "7350.004"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.width);
        WavePanel panel;
        const PanelChange change = panel.changeText(PanelBox::PulseWidth, row.width);
        EXPECT_EQ(panel.text(PanelBox::BaudRate), row.baudRate);
        EXPECT_EQ(panel.text(PanelBox::PulseWidth), row.width);
        EXPECT_TRUE(change.text(PanelBox::BaudRate));
        EXPECT_FALSE(change.text(PanelBox::PulseWidth));
        EXPECT_FALSE(change.redraw);
        expectNotFailed(panel);
    }
}

// A baud rate that gives the pulse width it already shows rewrites nothing.
TEST(WavePanel, SameFollowedTextRaisesNothing) {
    WavePanel panel;
    const PanelChange change = panel.changeText(PanelBox::BaudRate, "2000.00001");
    EXPECT_EQ(panel.text(PanelBox::PulseWidth), "333.3333");
    EXPECT_FALSE(change.text(PanelBox::PulseWidth));
    EXPECT_FALSE(panel.changeText(PanelBox::BaudRate, "2000.00001").text(PanelBox::PulseWidth));
}

// HighCompressMode on snaps the baud rate to one whose short pulse is a whole number of samples,
// and off restores the text it had.
TEST(WavePanel, HighCompressModeOnAndOff) {
    struct Row {
        const char* name;
        const char* baudRate;
        const char* snapped;
        const char* width;
    };
    const Row rows[] = {
        {"2000, n 7", "2000", "2100", "317.4603"},
        {"1200, n 12 from 12.25", "1200", "1225", "544.2177"},
        {"3000, n 5 from 4.9", "3000", "2940", "226.7574"},
        {"1800, n 8", "1800", "1837.5", "362.8118"},
        {"1600, n 9", "1600", "1633.33333333333", "408.1633"},
        {"4200, 3.5 to 4", "4200", "3675", "181.4059"},
        {"5880, 2.5 to 2", "5880", "7350", "90.7029"},
        {"1400, 10.5 to 10", "1400", "1470", "453.5147"},
        {"2205, n 7 from 6.67", "2205", "2100", "317.4603"},
        {"-2000, n -7", "-2000", "-2100", "-317.4603"},
        {"text kept as typed", " 2000 bps", "2100", "317.4603"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WavePanel panel;
        panel.changeText(PanelBox::BaudRate, row.baudRate);
        const std::string widthBefore = panel.text(PanelBox::PulseWidth);
        PanelChange change = panel.switchHighCompressMode(true);
        EXPECT_TRUE(panel.highCompressMode());
        EXPECT_EQ(panel.text(PanelBox::BaudRate), row.snapped);
        EXPECT_EQ(panel.text(PanelBox::PulseWidth), row.width);
        EXPECT_TRUE(change.text(PanelBox::BaudRate));
        EXPECT_EQ(panel.savedBaudRate(), row.baudRate);
        EXPECT_FALSE(change.redraw);
        change = panel.switchHighCompressMode(false);
        EXPECT_FALSE(panel.highCompressMode());
        EXPECT_EQ(panel.text(PanelBox::BaudRate), row.baudRate);
        EXPECT_EQ(panel.text(PanelBox::PulseWidth), widthBefore);
        EXPECT_TRUE(change.text(PanelBox::BaudRate));
        EXPECT_FALSE(change.redraw);
        expectNotFailed(panel);
    }
}

// A failure of the switch is thrown. The baud text is saved before it fails, the rate and the
// width stay as they were, and the mode is on; off again brings back the saved text, which is
// the one shown.
TEST(WavePanel, HighCompressModeFailures) {
    struct Row {
        const char* name;
        const char* baudRate;
        int number;
        const char* description;
    };
    const Row rows[] = {
        {"30000, n rounds to 0", "30000", 11, "Division by zero"},
        {"29400, 0.5 to 0", "29400", 11, "Division by zero"},
        {"-29400", "-29400", 11, "Division by zero"},
        {"0", "0", 11, "Division by zero"},
        {"no number", "fast", 11, "Division by zero"},
        {"0.4, n beyond 16 bits", "0.4", 6, "Overflow"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WavePanel panel;
        panel.changeText(PanelBox::BaudRate, row.baudRate);
        std::vector<std::string> expected = shown(panel);
        EXPECT_TONEMAK_ERROR(panel.switchHighCompressMode(true), row.number, row.description);
        for (std::string& line : expected) {
            if (line == "HighCompressMode=0")
                line = "HighCompressMode=1";
            if (line.rfind("SavedBaudRate=", 0) == 0)
                line = std::string("SavedBaudRate=") + row.baudRate;
        }
        EXPECT_EQ(shown(panel), expected);
        EXPECT_EQ(panel.savedBaudRate(), row.baudRate);
        const PanelChange change = panel.switchHighCompressMode(false);
        EXPECT_EQ(panel.text(PanelBox::BaudRate), row.baudRate);
        EXPECT_FALSE(change.text(PanelBox::BaudRate));
        EXPECT_FALSE(panel.highCompressMode());
    }
}

// Each switch on saves the baud text anew; whatever was typed into the rate or the width while
// the mode was on is lost when it is switched off.
TEST(WavePanel, EditsWhileOnAreLost) {
    WavePanel panel;
    panel.switchHighCompressMode(true);
    EXPECT_EQ(panel.text(PanelBox::BaudRate), "2100");
    panel.changeText(PanelBox::BaudRate, "1200");
    EXPECT_EQ(panel.text(PanelBox::PulseWidth), "555.5556");
    panel.changeText(PanelBox::PulseWidth, "400");
    EXPECT_EQ(panel.text(PanelBox::BaudRate), "1666.667");
    panel.switchHighCompressMode(false);
    EXPECT_EQ(panel.text(PanelBox::BaudRate), "2000");
    EXPECT_EQ(panel.text(PanelBox::PulseWidth), "333.3333");

    panel.changeText(PanelBox::BaudRate, "1200");
    panel.switchHighCompressMode(true);
    EXPECT_EQ(panel.text(PanelBox::BaudRate), "1225");
    EXPECT_EQ(panel.savedBaudRate(), "1200");
    panel.switchHighCompressMode(false);
    EXPECT_EQ(panel.text(PanelBox::BaudRate), "1200");
    EXPECT_EQ(panel.text(PanelBox::PulseWidth), "555.5556");
    expectNotFailed(panel);
}

// A saved text that the rate's rule cannot take, written back by the switch off, is the rate's
// failure like a typed one: kept beside the box, not thrown.
TEST(WavePanel, SavedTextRefusedWhenSwitchedOff) {
    WavePanel panel;
    panel.changeText(PanelBox::BaudRate, "0");
    EXPECT_TONEMAK_ERROR(panel.switchHighCompressMode(true), 11, "Division by zero");
    panel.changeText(PanelBox::BaudRate, "1200");
    EXPECT_EQ(panel.text(PanelBox::PulseWidth), "555.5556");
    const PanelChange change = panel.switchHighCompressMode(false);
    EXPECT_EQ(panel.text(PanelBox::BaudRate), "0");
    EXPECT_TRUE(change.text(PanelBox::BaudRate));
    ASSERT_TRUE(change.failed.has_value());
    EXPECT_EQ(*change.failed, PanelBox::BaudRate);
    EXPECT_EQ(panel.failure(PanelBox::BaudRate)->number(), 11);
    EXPECT_EQ(panel.text(PanelBox::PulseWidth), "555.5556");
}

}  // namespace
}  // namespace tonemak
