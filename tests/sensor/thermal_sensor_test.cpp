/*
 * Checks both courses a call of ReadThermalZones can take, over a scripted ACPI namespace. Until a
 * walk of the zones succeeds, a call does discovery: it walks, prints the report and settles which
 * zone supplies which value. Later calls are ticks, which print nothing and evaluate just the
 * objects found. That progress lives in the global SensorState, so the first Read of a test is a
 * discovery, and a test that wants another one resets the state itself. Besides the report and the
 * readings, the namespace's log and walk count show how much work a call did.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "scripted_namespace.h"
#include "sensor_fixture.h"

using kalorvik::testing::ScriptedEvaluation;
using kalorvik::testing::ScriptedNamespace;

namespace {

class ThermalSensorTest : public SensorTest {
 protected:
  // Constructed after the base class has reset SensorState and destroyed before it resets it
  // again, so the state is never cleared under a half-built fixture.
  ScriptedNamespace acpi;
};

TEST_F(ThermalSensorTest, ReportsEveryObjectOfAZoneOnceAndHandsOutItsValues) {
  const HACPI cpu = acpi.AddDevice("C000");
  const HACPI fan = acpi.AddDevice("FAN0");
  const HACPI zone = acpi.AddZone("THM0");
  acpi.SetInteger(zone, "_TMP", 3182);
  acpi.SetInteger(zone, "_CRT", 3732);
  acpi.SetInteger(zone, "_TC1", 2);
  acpi.SetInteger(zone, "_TC2", 5);
  acpi.SetInteger(zone, "_TSP", 100);
  // The count in the report covers all three elements, though only the first one, C000, is named.
  acpi.SetPackage(zone, "_PSL", {cpu, fan, fan});
  acpi.SetPackage(zone, "_AL0", {fan});
  acpi.SetInteger(zone, "_PSV", 3582);
  acpi.SetInteger(zone, "_AC0", 3432);

  const SensorCall first = Read();
  EXPECT_EQ(first.report,
            "Thermal zone \"THM0\"\n"
            "   Current temperature: 45 C ( 3182 K * 10)\n"
            "   Critical temperature: 100 C ( 3732 K * 10)\n"
            "   Thermal constant1: 2\n"
            "   Thermal constant2: 5\n"
            "   Thermal period: 100 sec * 10\n"
            "   Passive List has 3 elements\n"
            "          Device [C000]\n"
            "   Active List has 1 elements\n"
            "          Device [FAN0]\n"
            "   Passive cooling temperature: 85 C ( 3582 K * 10 )\n"
            "   Active cooling temperature: 70 C ( 3432 K * 10 )\n");
  ExpectReadings(first, 45.0, 100.0, 85.0, 70.0);
  // _TSP is in tenths of a second: 100 gives 10.0.
  EXPECT_DOUBLE_EQ(first.period, 10.0);

  acpi.ClearLog();
  acpi.SetInteger(zone, "_TSP", 300);  // read once, at discovery
  const SensorCall later = Read();
  EXPECT_EQ(later.report, "");
  ExpectReadings(later, 45.0, 100.0, 85.0, 70.0);
  // The new 300 would have given 30.0.
  EXPECT_DOUBLE_EQ(later.period, 10.0);
  EXPECT_EQ(acpi.WalkCount(), 0u);
  // A tick evaluates these four once each, in this order; the constants, the period and the device
  // lists belong to discovery alone.
  EXPECT_EQ(acpi.Evaluations(),
            (std::vector<ScriptedEvaluation>{{zone, "_TMP"}, {zone, "_CRT"}, {zone, "_PSV"}, {zone, "_AC0"}}));
}

TEST_F(ThermalSensorTest, ConvertsTenthsOfKelvinTruncatingTheWholeDegrees) {
  const HACPI zone = acpi.AddZone("THM0");
  const struct {
    // Wider than the 32 bits that count, so that a case can set higher bits: 0x100000C6E is cut to
    // 0xC6E, which is 3182.
    std::uint64_t value;
    const char* line;
    // Keeps the tenth that the printed line drops: 2727 - 2732 is -5, so -0.5 here, but 0 in the
    // report, as the cut goes towards zero and not down to -1.
    double celsius;
  } cases[] = {
      {3182, "   Current temperature: 45 C ( 3182 K * 10)\n", 45.0},
      {2727, "   Current temperature: 0 C ( 2727 K * 10)\n", -0.5},
      {2722, "   Current temperature: -1 C ( 2722 K * 10)\n", -1.0},
      {0, "   Current temperature: -273 C ( 0 K * 10)\n", -273.2},
      // Only the low 32 bits count, taken as signed, and far from 2732 they
      // must not overflow.
      {0x100000C6Eull, "   Current temperature: 45 C ( 3182 K * 10)\n", 45.0},
      {0xFFFFFFFFull, "   Current temperature: -273 C ( -1 K * 10)\n", -273.3},
      {0x80000000ull, "   Current temperature: -214748638 C ( -2147483648 K * 10)\n", -214748638.0},
      {0x7FFFFFFFull, "   Current temperature: 214748091 C ( 2147483647 K * 10)\n", 214748091.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Without the reset the second case would be a tick and print no report.
    SensorState = ThermalSensorState{};
    acpi.SetInteger(zone, "_TMP", c.value);
    const SensorCall call = Read();
    EXPECT_EQ(call.report, std::string("Thermal zone \"THM0\"\n") + c.line);
    EXPECT_DOUBLE_EQ(call.readings.current, c.celsius);
    // The second Read is a tick, which must convert just as discovery did.
    EXPECT_DOUBLE_EQ(Read().readings.current, c.celsius);
  }
}

TEST_F(ThermalSensorTest, LaterZonesWinAndValuesMayComeFromDifferentZones) {
  const HACPI first = acpi.AddZone("TZ00");
  const HACPI second = acpi.AddZone("TZ01");
  const HACPI third = acpi.AddZone("TZ02");
  acpi.SetInteger(first, "_TMP", 3000);
  acpi.SetInteger(first, "_CRT", 3700);
  acpi.SetInteger(first, "_TSP", 50);
  acpi.SetInteger(second, "_TMP", 3100);
  acpi.SetInteger(second, "_TSP", 20);
  acpi.SetInteger(third, "_AC0", 3400);

  const SensorCall discovery = Read();
  // The second zone's 3100 replaces the first one's 3000, giving 36.8; the critical value stays
  // the first zone's, as no later zone has one.
  ExpectReadings(discovery, 36.8, 96.8, 0.0, 66.8);
  EXPECT_DOUBLE_EQ(discovery.period, 2.0);

  acpi.SetInteger(first, "_TMP", 3500);
  acpi.SetInteger(second, "_TMP", 3200);
  acpi.SetInteger(first, "_CRT", 3800);
  acpi.SetInteger(third, "_PSV", 3600);  // not looked for again
  acpi.ClearLog();
  const SensorCall tick = Read();
  // The current value follows the second zone, 3200 to 46.8, and not the first one's 3500, which
  // would be 76.8. The new _PSV would be 86.8, but passive stays 0.0.
  ExpectReadings(tick, 46.8, 106.8, 0.0, 66.8);
  EXPECT_EQ(acpi.Evaluations(), (std::vector<ScriptedEvaluation>{{second, "_TMP"}, {first, "_CRT"}, {third, "_AC0"}}));
}

TEST_F(ThermalSensorTest, MissingValuesAreZeroOnEveryCall) {
  const HACPI zone = acpi.AddZone("THM0");
  acpi.SetInteger(zone, "_TMP", 3182);
  // The first pass is a discovery and the other two are ticks. Read fills the record with -99.0
  // beforehand, so the zeros have to be written each time.
  for (int call = 0; call < 3; ++call) {
    SCOPED_TRACE(call);
    const SensorCall result = Read();
    ExpectReadings(result, 45.0, 0.0, 0.0, 0.0);
    EXPECT_EQ(result.period, 0.0);
  }
}

TEST_F(ThermalSensorTest, NoZoneAtAllCompletesDiscoverySilently) {
  for (int call = 0; call < 2; ++call) {
    const SensorCall result = Read();
    EXPECT_EQ(result.report, "");
    ExpectReadings(result, 0.0, 0.0, 0.0, 0.0);
    EXPECT_EQ(result.period, 0.0);
  }
  // A walk that succeeds without finding a zone still completes discovery, so the second call does
  // not walk again.
  EXPECT_EQ(acpi.WalkCount(), 1u);
}

// A walk that says there is no zone yet is repeated, the sensor missing
// meanwhile; the zone that appears later is reported once and read.
TEST_F(ThermalSensorTest, NoZoneYetIsMissingUntilALaterWalkFindsOne) {
  acpi.FailWalk(ACPI_RC_ABSENT);
  for (int call = 0; call < 2; ++call) {
    const SensorCall result = Read();
    EXPECT_EQ(result.report, "");
    ExpectReadings(result, 0.0, 0.0, 0.0, 0.0);
    EXPECT_TRUE(ThermalSensorMissing());
  }
  EXPECT_EQ(acpi.WalkCount(), 2u);

  const HACPI zone = acpi.AddZone("HW02");
  acpi.SetInteger(zone, "_TMP", 3182);
  acpi.HealWalk();
  const SensorCall found = Read();
  EXPECT_EQ(found.report, "Thermal zone \"HW02\"\n   Current temperature: 45 C ( 3182 K * 10)\n");
  ExpectReadings(found, 45.0, 0.0, 0.0, 0.0);
  EXPECT_FALSE(ThermalSensorMissing());
  EXPECT_EQ(Read().report, "");
  // Two failed walks and the one that found the zone; the Read just before this was a tick.
  EXPECT_EQ(acpi.WalkCount(), 3u);

  // Any other failure is no word on the sensor.
  SensorState = ThermalSensorState{};
  // Discovery had completed, so only the reset above makes the next Read walk and meet this
  // failure.
  acpi.FailWalk(ACPI_RC_UNREADABLE);
  Read();
  EXPECT_FALSE(ThermalSensorMissing());
}

TEST_F(ThermalSensorTest, FailedWalkIsRetriedFromScratchWithTheReportAgain) {
  const HACPI first = acpi.AddZone("TZ00");
  const HACPI second = acpi.AddZone("TZ01");
  acpi.SetInteger(first, "_TMP", 3182);
  acpi.SetInteger(first, "_TSP", 100);
  acpi.SetInteger(second, "_CRT", 3732);
  // The walk breaks off after one zone, so TZ01 is not reached.
  acpi.FailWalk(ACPI_RC_UNREADABLE, 1);

  const SensorCall failed = Read();
  EXPECT_EQ(failed.report,
            "Thermal zone \"TZ00\"\n"
            "   Current temperature: 45 C ( 3182 K * 10)\n"
            "   Thermal period: 100 sec * 10\n");
  // What was found before the failure is handed out all the same.
  ExpectReadings(failed, 45.0, 0.0, 0.0, 0.0);
  EXPECT_DOUBLE_EQ(failed.period, 10.0);

  // The retry starts again from nothing: what the first zone no longer offers is gone.
  acpi.RemoveObject(first, "_TMP");
  acpi.RemoveObject(first, "_TSP");
  const SensorCall again = Read();
  EXPECT_EQ(again.report, "Thermal zone \"TZ00\"\n");
  ExpectReadings(again, 0.0, 0.0, 0.0, 0.0);
  EXPECT_EQ(again.period, 0.0);

  acpi.HealWalk();
  const SensorCall healed = Read();
  EXPECT_EQ(healed.report,
            "Thermal zone \"TZ00\"\n"
            "Thermal zone \"TZ01\"\n"
            "   Critical temperature: 100 C ( 3732 K * 10)\n");
  ExpectReadings(healed, 0.0, 100.0, 0.0, 0.0);
  EXPECT_EQ(Read().report, "");
  // Three walks for four calls: the two that failed and the one that succeeded; the last call was
  // a tick.
  EXPECT_EQ(acpi.WalkCount(), 3u);
}

TEST_F(ThermalSensorTest, FailedEvaluationOnATickKeepsTheLastValue) {
  const HACPI zone = acpi.AddZone("THM0");
  acpi.SetInteger(zone, "_TMP", 3182);
  acpi.SetInteger(zone, "_AC0", 3432);
  Read();

  acpi.SetFailure(zone, "_AC0");
  acpi.SetInteger(zone, "_TMP", 3192);
  const SensorCall stale = Read();
  EXPECT_EQ(stale.report, "");
  // One failed object does not hold up the others: current moves on to 46.0 while active keeps its
  // 70.0.
  ExpectReadings(stale, 46.0, 0.0, 0.0, 70.0);

  acpi.RemoveObject(zone, "_AC0");
  ExpectReadings(Read(), 46.0, 0.0, 0.0, 70.0);
  // The zone is still asked for _AC0 after the failures, so an object that returns is used at
  // once, without a new walk.
  acpi.SetInteger(zone, "_AC0", 3532);
  ExpectReadings(Read(), 46.0, 0.0, 0.0, 80.0);
}

TEST_F(ThermalSensorTest, CoolingListsShowOnlyTheFirstDeviceIfAny) {
  const HACPI fan = acpi.AddDevice("FAN0");
  std::vector<HACPI> nineteen(19, fan);
  // Nineteen and twenty lie on either side of the limit: nineteen elements still fit the result
  // area.
  std::vector<HACPI> twenty(20, fan);
  const struct {
    std::vector<HACPI> elements;
    // What the list adds to the report. With HACPI_NONE as first element the count stays 2 and no
    // device is named; the fan behind it does not take its place.
    const char* lines;
  } cases[] = {
      {{}, "   Passive List has 0 elements\n"},
      {{HACPI_NONE, fan}, "   Passive List has 2 elements\n"},
      {{fan}, "   Passive List has 1 elements\n          Device [FAN0]\n"},
      {nineteen, "   Passive List has 19 elements\n          Device [FAN0]\n"},
      {twenty, ""},  // larger than the result area: absent
  };
  const HACPI zone = acpi.AddZone("THM0");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.elements.size());
    SensorState = ThermalSensorState{};
    acpi.SetPackage(zone, "_PSL", c.elements);
    // Comes after the list in the report, which shows that discovery goes on even when the list is
    // too large.
    acpi.SetInteger(zone, "_PSV", 3582);
    EXPECT_EQ(Read().report, std::string("Thermal zone \"THM0\"\n") + c.lines +
                                 "   Passive cooling temperature: 85 C ( 3582 K * 10 )\n");
  }
}

TEST_F(ThermalSensorTest, EachListGetsTheWholeResultAreaWhateverCameBefore) {
  const HACPI fan = acpi.AddDevice("FAN0");
  const HACPI zone = acpi.AddZone("THM0");
  acpi.SetInteger(zone, "_TSP", 100);  // an integer result just before the passive list
  acpi.SetPackage(zone, "_PSL", {fan, fan});
  // Longer than the passive list, so room limited to the size of the previous result would not
  // hold it.
  acpi.SetPackage(zone, "_AL0", {fan, fan, fan});
  acpi.SetInteger(zone, "_AC0", 3432);
  EXPECT_EQ(Read().report,
            "Thermal zone \"THM0\"\n"
            "   Thermal period: 100 sec * 10\n"
            "   Passive List has 2 elements\n"
            "          Device [FAN0]\n"
            "   Active List has 3 elements\n"
            "          Device [FAN0]\n"
            "   Active cooling temperature: 70 C ( 3432 K * 10 )\n");
}

TEST_F(ThermalSensorTest, FailedNameQueriesShowADefinedName) {
  const HACPI fan = acpi.AddDevice("FAN0");
  const HACPI zone = acpi.AddZone("THM0");
  acpi.SetPackage(zone, "_AL0", {fan});
  // A name that cannot be had costs only the name: the zone's objects are still read and the list
  // still counted.
  acpi.FailName(zone);
  acpi.FailName(fan);
  EXPECT_EQ(Read().report,
            "Thermal zone \"????\"\n"
            "   Active List has 1 elements\n"
            "          Device [????]\n");
}

}  // namespace
