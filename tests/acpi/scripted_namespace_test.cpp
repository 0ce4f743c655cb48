#include "scripted_namespace.h"

#include <gtest/gtest.h>

#include <vector>

#include "acpi_results.h"

using namespace kalorvik::testing;

namespace {

// Names are fitted to four characters: FAN is padded to FAN_, and THM10 is cut to THM1.
TEST(ScriptedNamespaceTest, ServesWhatTheTestBuiltAndChanges) {
  ScriptedNamespace acpi;
  const HACPI fan = acpi.AddDevice("FAN");
  const HACPI first = acpi.AddZone("THM0");
  const HACPI second = acpi.AddZone("THM10");
  acpi.SetInteger(first, "_TMP", 3182);
  acpi.SetPackage(first, "_AL0", {fan, HACPI_NONE});

  EXPECT_EQ(WalkZones(), (std::vector<HACPI>{first, second}));
  EXPECT_EQ(NameOf(fan), "FAN_");
  EXPECT_EQ(NameOf(second), "THM1");
  EXPECT_EQ(EvaluateInteger(first, "_TMP"), 3182u);
  EXPECT_EQ(EvaluatePackage(first, "_AL0"), (std::vector<HACPI>{fan, HACPI_NONE}));
  EXPECT_EQ(EvaluateInteger(second, "_TMP"), std::nullopt);

  acpi.SetFailure(first, "_TMP", 77);
  alignas(8) unsigned char area[320];
  ACPIBUFFER buffer = {sizeof area, area};
  // Called directly because EvaluateInteger would turn the code 77 into nullopt.
  EXPECT_EQ(AcpiEvaluate(first, "_TMP", nullptr, &buffer), 77u);
  // Setting a value replaces the failure set before.
  acpi.SetInteger(first, "_TMP", 3000);
  EXPECT_EQ(EvaluateInteger(first, "_TMP"), 3000u);
  acpi.RemoveObject(first, "_TMP");
  EXPECT_EQ(EvaluateInteger(first, "_TMP"), std::nullopt);
  acpi.FailName(second);
  EXPECT_EQ(NameOf(second), "(failed)");

  EXPECT_EQ(acpi.WalkCount(), 1u);
  // The NameOf calls came earlier but are not in this record.
  EXPECT_EQ(acpi.Evaluations().front(), (ScriptedEvaluation{first, "_TMP"}));
}

TEST(ScriptedNamespaceTest, WalkFailsAfterTheVisitsAskedFor) {
  ScriptedNamespace acpi;
  const HACPI first = acpi.AddZone("TZ0");
  acpi.AddDevice("FAN0");  // not a zone: not visited, not counted
  acpi.AddZone("TZ1");

  // Fails after one visit, and goes on failing in later walks until HealWalk.
  acpi.FailWalk(ACPI_RC_UNREADABLE, 1);
  for (int attempt = 0; attempt < 2; ++attempt) {
    APIRET status = ACPI_RC_OK;
    EXPECT_EQ(WalkZones(&status), std::vector<HACPI>{first});
    EXPECT_EQ(status, ACPI_RC_UNREADABLE);
  }
  acpi.HealWalk();
  APIRET status = 1;
  EXPECT_EQ(WalkZones(&status).size(), 2u);
  EXPECT_EQ(status, ACPI_RC_OK);
}

TEST(ScriptedNamespaceTest, HandlesDoNotOutliveTheirNamespace) {
  HACPI stale;
  {
    ScriptedNamespace acpi;
    stale = acpi.AddZone("OLD0");
    acpi.SetInteger(stale, "_TMP", 3000);
  }
  ScriptedNamespace acpi;
  const HACPI fresh = acpi.AddZone("NEW0");
  acpi.SetInteger(fresh, "_TMP", 3100);
  // Both were the first zone of their namespace, yet the number is not reused, so a stale handle
  // cannot reach a new object.
  EXPECT_NE(fresh, stale);
  EXPECT_EQ(EvaluateInteger(stale, "_TMP"), std::nullopt);
  EXPECT_EQ(WalkZones(), std::vector<HACPI>{fresh});
}

}  // namespace
