// The thermal zone sensor: discovery and report of the ACPI thermal zones,
// then the periodic reading of the four temperatures on the zones found.
#include "thermal_sensor.h"

#include <cstdio>
#include <cstring>

#include "acpi_binding.h"
#include "thermal_sensor_state.h"

// Discovery and periodic reading share the single SensorState record. The first ReadThermalZones
// call walks the ACPI objects, and ReportThermalZone, called back for a zone, prints it and notes
// which zone supplied each temperature. Once a walk has succeeded, later calls print nothing and
// evaluate only those noted zones. Every evaluation writes into the same resultArea, so a result
// has to be taken out before the next object is evaluated.
ThermalSensorState SensorState;

// Shown when the library cannot name an object.
static const char kUnknownName[kNameAreaSize] = "????";

// The low 32-bit word at `offset` of a record the library wrote.
static ULONG RecordWord(const void* record, int offset) {
  ULONG word;
  // Copying the bytes avoids reading them through a pointer of another type, which would break the
  // aliasing rules and could be misaligned.
  std::memcpy(&word, static_cast<const unsigned char*>(record) + offset, sizeof word);
  return word;
}

static LONG ResultValue() {
  return static_cast<LONG>(RecordWord(SensorState.resultArea, 8));
}

// Tenths of kelvin above 2732, in a type wide enough for every 32-bit value.
static long long TenthsAboveFreezing(LONG v) {
  return static_cast<long long>(v) - 2732;
}

static double DegreesCelsius(LONG v) {
  // Dividing as double keeps the tenth: 3005 gives 273 and so 27.3.
  return static_cast<double>(TenthsAboveFreezing(v)) / 10;
}

static int WholeDegrees(LONG v) {
  // Integer division drops the tenth towards zero: 3005 gives 27, and 2725 gives -7 and so 0. The
  // quotient of any 32-bit value fits an int.
  return static_cast<int>(TenthsAboveFreezing(v) / 10);
}

static APIRET EvaluateObject(HACPI zone, const char* name, ACPIBUFFER* buffer) {
  return AcpiEvaluate(zone, name, 0, buffer);
}

static void QueryName(HACPI object, char* area) {
  // The naming call's return code is not looked at, so the area holds a printable, terminated name
  // beforehand. It must have room for kNameAreaSize bytes.
  std::memcpy(area, kUnknownName, kNameAreaSize);
  ACPIBUFFER name = {kNameAreaSize, area};
  AcpiObjectName(object, ACPI_NAME_SEGMENT, &name);
}

// The number of elements, then the first element's device, if any.
static void ReportCoolingList(const char* heading) {
  ULONG count = RecordWord(SensorState.resultArea, 4);
  std::printf(heading, static_cast<int>(count));
  // An empty list has no first element, so the pointer after the count must not be followed.
  if (count < 1) return;
  const void* first;
  std::memcpy(&first, SensorState.resultArea + 8, sizeof first);
  HACPI device = RecordWord(first, 8);
  if (device == HACPI_NONE) return;
  char deviceName[kNameAreaSize];
  QueryName(device, deviceName);
  std::printf("          Device [");
  for (int i = 0; i < 4; i++) std::printf("%c", deviceName[i]);
  std::printf("]\n");
}

// A temperature step of the report: its line, then the value and the zone
// that supplies it, over what earlier zones recorded.
static void ReportTemperature(HACPI zone, const char* object, ACPIBUFFER* buffer, const char* degreesText,
                              const char* rawText, double* value, HACPI* valueZone) {
  // On failure both the value and its zone stay as they were, so the last zone that answers wins
  // for each object separately. If zones A and B both give _TMP but only A gives _CRT, currentZone
  // is B and criticalZone is A.
  if (EvaluateObject(zone, object, buffer) != 0) return;
  LONG v = ResultValue();
  std::printf(degreesText, WholeDegrees(v));
  std::printf(rawText, v);
  *value = DegreesCelsius(v);
  *valueZone = zone;
}

static void ReportZoneState(HACPI zone) {
  ACPIBUFFER buffer = {kResultAreaSize, SensorState.resultArea};
  ReportTemperature(zone, "_TMP", &buffer, "   Current temperature: %d C ", "( %d K * 10)\n",
                    &SensorState.lastReadings.current, &SensorState.currentZone);
  ReportTemperature(zone, "_CRT", &buffer, "   Critical temperature: %d C ", "( %d K * 10)\n",
                    &SensorState.lastReadings.critical, &SensorState.criticalZone);
  if (EvaluateObject(zone, "_TC1", &buffer) == 0) {
    std::printf("   Thermal constant1: %d\n", ResultValue());
  }
  if (EvaluateObject(zone, "_TC2", &buffer) == 0) {
    std::printf("   Thermal constant2: %d\n", ResultValue());
  }
  if (EvaluateObject(zone, "_TSP", &buffer) == 0) {
    LONG v = ResultValue();
    std::printf("   Thermal period: %d sec * 10\n", v);
    // The object counts tenths of a second: 300 becomes 30.0. The unsigned cast keeps a value with
    // its top bit set from turning negative.
    SensorState.period = static_cast<ULONG>(v) / 10.0;
  }
}

static void ReportZoneCooling(HACPI zone) {
  ACPIBUFFER buffer = {kResultAreaSize, SensorState.resultArea};
  if (EvaluateObject(zone, "_PSL", &buffer) == 0) {
    ReportCoolingList("   Passive List has %d elements\n");
  }
  buffer = {kResultAreaSize, SensorState.resultArea};
  if (EvaluateObject(zone, "_AL0", &buffer) == 0) {
    ReportCoolingList("   Active List has %d elements\n");
  }
  ReportTemperature(zone, "_PSV", &buffer, "   Passive cooling temperature: %d C ", "( %d K * 10 )\n",
                    &SensorState.lastReadings.passive, &SensorState.passiveZone);
  ReportTemperature(zone, "_AC0", &buffer, "   Active cooling temperature: %d C ", "( %d K * 10 )\n",
                    &SensorState.lastReadings.active, &SensorState.activeZone);
}

static ULONG ReportThermalZone(HACPI zone, PVOID) {
  char zoneName[kNameAreaSize];
  QueryName(zone, zoneName);
  std::printf("Thermal zone \"%s\"\n", zoneName);
  ReportZoneState(zone);
  ReportZoneCooling(zone);
  // Zero lets the walk go on to the next zone.
  return 0;
}

static void ReadZone(HACPI zone, const char* name, ACPIBUFFER* buffer, double* field) {
  // No zone supplied this object during discovery, so its field keeps 0.0. A failed evaluation
  // below likewise leaves the previous reading in place.
  if (zone == HACPI_NONE) return;
  if (EvaluateObject(zone, name, buffer) == 0) *field = DegreesCelsius(ResultValue());
}

void ReadThermalZones(ThermalReadings* readings, double* period) {
  if (SensorState.discoveryPending) {
    // A walk that failed part-way may already have recorded values and zones, so each new attempt
    // starts from nothing.
    SensorState.lastReadings = {0.0, 0.0, 0.0, 0.0};
    SensorState.period = 0.0;
    SensorState.currentZone = HACPI_NONE;
    SensorState.criticalZone = HACPI_NONE;
    SensorState.passiveZone = HACPI_NONE;
    SensorState.activeZone = HACPI_NONE;
    APIRET rc = AcpiWalkObjects(ACPI_TYPE_THERMAL_ZONE, HACPI_ROOT, kWalkUnlimitedDepth, ReportThermalZone, 0, 0);
    if (rc == 0) SensorState.discoveryPending = false;
    // Set after every walk, so a later failure of another kind clears it again.
    SensorState.noZoneYet = rc == ACPI_RC_ABSENT;
  } else {
    // The sampling period is not evaluated here; it stays as discovery left it.
    ACPIBUFFER buffer = {kResultAreaSize, SensorState.resultArea};
    ReadZone(SensorState.currentZone, "_TMP", &buffer, &SensorState.lastReadings.current);
    ReadZone(SensorState.criticalZone, "_CRT", &buffer, &SensorState.lastReadings.critical);
    ReadZone(SensorState.passiveZone, "_PSV", &buffer, &SensorState.lastReadings.passive);
    ReadZone(SensorState.activeZone, "_AC0", &buffer, &SensorState.lastReadings.active);
  }
  *readings = SensorState.lastReadings;
  *period = SensorState.period;
}

bool ThermalSensorMissing() {
  // This tests the recorded zone, not the reading: a true 0.0 C does not count as missing, nor
  // does a zone whose later evaluations fail.
  return (!SensorState.discoveryPending || SensorState.noZoneYet) && SensorState.currentZone == HACPI_NONE;
}
