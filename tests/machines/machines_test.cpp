#include "machines/machines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tonemak {
namespace {

std::vector<double> delaysOf(const char* name) {
    const Machine* machine = findMachine(name);
    EXPECT_NE(machine, nullptr) << name;
    if (machine == nullptr)
        return {};
    return {machine->sampleDelaysUs.begin(), machine->sampleDelaysUs.end()};
}

TEST(Machines, TheTableAsMeasured) {
    const struct {
        const char* name;
        const char* model;
        MachineFamily family;
        int baud;
        BaudRange loads;
        std::vector<double> delays;
        std::vector<double> clocks;
    } rows[] = {
        {"mz80k", "MZ-80K", MachineFamily::Mz80K, 1200, {1200, 1400}, {350, 366}, {2'000'000}},
        {"mz80a", "MZ-80A", MachineFamily::Mz80K, 1200, {1200, 1400}, {350, 366}, {2'000'000}},
        {"mz700",
         "MZ-700",
         MachineFamily::Mz700,
         1200,
         {1200, 1600},
         {350, 366},
         {3'546'894, 3'579'545}},
        {"mz800", "MZ-800", MachineFamily::Mz700, 1200, {1200, 1600}, {379}, {3'546'894}},
        {"mz1500", "MZ-1500", MachineFamily::Mz700, 1200, {1200, 1600}, {350, 366}, {3'579'545}},
        {"mz80b", "MZ-80B", MachineFamily::Mz80B, 2000, {2000, 2000}, {}, {4'000'000}},
        {"mz2000", "MZ-2000", MachineFamily::Mz80B, 2000, {2000, 2000}, {}, {4'000'000}},
        {"mz2500", "MZ-2500", MachineFamily::Mz80B, 2000, {2000, 2000}, {}, {6'000'000}},
    };
    ASSERT_EQ(machines().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Machine& machine = machines()[i];
        SCOPED_TRACE(rows[i].name);
        EXPECT_EQ(machine.name, rows[i].name);
        EXPECT_EQ(machine.model, rows[i].model);
        EXPECT_EQ(machine.family, rows[i].family);
        EXPECT_EQ(machine.baudRate, rows[i].baud);
        EXPECT_EQ(machine.loads, rows[i].loads);
        EXPECT_TRUE(machine.loads.contains(machine.baudRate));
        EXPECT_EQ(delaysOf(rows[i].name), rows[i].delays);
        EXPECT_EQ(std::vector<double>(machine.cpuClocksHz.begin(), machine.cpuClocksHz.end()),
                  rows[i].clocks);
        EXPECT_EQ(machine.turbo, machine.family != MachineFamily::Mz80B);  // the fast loader
        EXPECT_FALSE(machine.why.empty());
    }
}

TEST(Machines, FoundByTheFormsPeopleWrite) {
    const struct {
        const char* typed;
        const char* name;
    } rows[] = {
        {"mz700", "mz700"},   {"MZ700", "mz700"},  {"MZ-700", "mz700"},   {"mz-700", "mz700"},
        {"Mz 700", "mz700"},  {"MZ_700", "mz700"}, {"MZ-80K", "mz80k"},   {"mz80K", "mz80k"},
        {"MZ-80A", "mz80a"},  {"MZ-80B", "mz80b"}, {"MZ-1500", "mz1500"}, {"MZ-2500", "mz2500"},
        {"mz2000", "mz2000"}, {"MZ-800", "mz800"}, {"mz700 ", "mz700"},
    };
    for (const auto& row : rows) {
        const Machine* machine = findMachine(row.typed);
        ASSERT_NE(machine, nullptr) << row.typed;
        EXPECT_EQ(machine->name, row.name) << row.typed;
    }
}

TEST(Machines, NoneForOtherNames) {
    for (const char* typed : {"", "mz", "mz3500", "mz70", "mz7000", "700", "mz80", "mz.700",
                              "mz700x", "\xEF\xBC\xAD\xEF\xBC\xBA-700"})
        EXPECT_EQ(findMachine(typed), nullptr) << typed;
}

TEST(Machines, FamiliesAreNamedAfterTheirFirstMachine) {
    EXPECT_EQ(familyName(MachineFamily::Mz80K), "MZ-80K");
    EXPECT_EQ(familyName(MachineFamily::Mz700), "MZ-700");
    EXPECT_EQ(familyName(MachineFamily::Mz80B), "MZ-80B");
}

TEST(Machines, GroupedByBaudRate) {
    const std::vector<MachinesAtBaudRate> groups = machinesByBaudRate();
    ASSERT_EQ(groups.size(), 2u);
    std::vector<std::vector<std::string>> names;
    for (const auto& group : groups) {
        names.emplace_back();
        for (const Machine* machine : group.machines) names.back().emplace_back(machine->name);
    }
    EXPECT_EQ(groups[0].baudRate, 1200);
    EXPECT_EQ(names[0], (std::vector<std::string>{"mz80k", "mz80a", "mz700", "mz800", "mz1500"}));
    EXPECT_EQ(groups[1].baudRate, 2000);
    EXPECT_EQ(names[1], (std::vector<std::string>{"mz80b", "mz2000", "mz2500"}));
}

TEST(Machines, TheRangeTheMachinesRead) {
    EXPECT_EQ(readableBaudRanges(), (std::vector<BaudRange>{{1200, 1600}, {2000, 2000}}));
    EXPECT_EQ(readableBaudRangesText(), "1200 to 1600 or 2000");
    const struct {
        double baud;
        bool read;
    } rows[] = {
        {1200, true},  {1199.9, false}, {1400, true},   {1600, true}, {1600.5, false},
        {1000, false}, {1800, false},   {1999, false},  {2000, true}, {2001, false},
        {2100, false}, {99999, false},  {-1200, false}, {0, false},
    };
    for (const auto& row : rows) EXPECT_EQ(anyMachineReads(row.baud), row.read) << row.baud;
}

TEST(Machines, BaudRateGuidance) {
    EXPECT_EQ(baudRateGuidance(),
              "1200 baud for the MZ-80K, MZ-80A, MZ-700, MZ-800 and MZ-1500\n"
              "2000 baud for the MZ-80B, MZ-2000 and MZ-2500");
}

}  // namespace
}  // namespace tonemak
