// The scripted namespace: zones, devices and their objects held in memory.
#include "scripted_namespace.h"

#include <map>
#include <string>

#include "namespace_backend.h"

namespace kalorvik::testing {
namespace {

using acpi::NameSegment;
using acpi::ObjectValue;

// A failure other than ACPI_RC_OK takes precedence: Evaluate returns it and leaves the caller's
// value untouched.
struct ScriptedObject {
  APIRET failure = ACPI_RC_OK;
  ObjectValue value;
};

struct ScriptedNode {
  ULONG type;
  NameSegment name;
  APIRET nameFailure = ACPI_RC_OK;
  // std::less<> lets find take a string_view without building a string.
  std::map<std::string, ScriptedObject, std::less<>> objects;
};

class Scripted final : public acpi::Namespace {
 public:
  void Clear() {
    order_.clear();
    nodes_.clear();
    HealWalk();
    ClearLog();
  }

  HACPI Add(ULONG type, std::string_view name) {
    // "FAN" becomes "FAN_", and "THERM" is cut to "THER".
    NameSegment segment{'_', '_', '_', '_'};
    for (std::size_t i = 0; i < segment.size() && i < name.size(); ++i) segment[i] = name[i];
    // Never reused, so a handle kept from an earlier namespace is unknown.
    static HACPI next = 0x00200000;
    const HACPI handle = next++;
    nodes_[handle] = ScriptedNode{type, segment, ACPI_RC_OK, {}};
    // Each handle goes into both nodes_ and order_, and Clear empties both, so the lookup in
    // ListObjects always finds its node.
    order_.push_back(handle);
    return handle;
  }

  // An unknown handle throws std::out_of_range instead of creating a node, so a setter given a
  // stale handle fails at once.
  ScriptedNode& Node(HACPI handle) { return nodes_.at(handle); }

  void FailWalk(APIRET status, std::size_t afterVisits) {
    walkFailure_ = status;
    failAfter_ = afterVisits;
  }
  // failAfter_ can stay as it is, because ListObjects looks at it only while walkFailure_ is set.
  void HealWalk() { walkFailure_ = ACPI_RC_OK; }
  void ClearLog() {
    walks_ = 0;
    evaluations_.clear();
  }
  std::size_t Walks() const { return walks_; }
  const std::vector<ScriptedEvaluation>& Evaluations() const { return evaluations_; }

  APIRET ListObjects(ULONG type, std::vector<HACPI>& objects) override {
    ++walks_;
    for (HACPI handle : order_) {
      // Tested before the push: with failAfter_ at 1 the first matching handle is listed and the
      // loop stops at the next. Objects of other types are not pushed and so do not count.
      if (walkFailure_ != ACPI_RC_OK && objects.size() >= failAfter_) break;
      if (type == ACPI_TYPE_ANY || nodes_.at(handle).type == type) objects.push_back(handle);
    }
    // A failing walk returns its status even when it ran out of objects before the limit, and the
    // handles already pushed stay in the vector.
    return walkFailure_;
  }

  APIRET Evaluate(HACPI object, std::string_view name, ObjectValue& value) override {
    // Logged before the lookups, so calls with unknown handles and for absent or failing objects
    // are recorded too.
    evaluations_.push_back({object, std::string(name)});
    const auto node = nodes_.find(object);
    if (node == nodes_.end()) return ACPI_RC_BAD_ARGUMENT;
    const auto found = node->second.objects.find(name);
    if (found == node->second.objects.end()) return ACPI_RC_ABSENT;
    if (found->second.failure != ACPI_RC_OK) return found->second.failure;
    value = found->second.value;
    return ACPI_RC_OK;
  }

  APIRET Name(HACPI object, NameSegment& segment) override {
    const auto node = nodes_.find(object);
    if (node == nodes_.end()) return ACPI_RC_BAD_ARGUMENT;
    if (node->second.nameFailure != ACPI_RC_OK) return node->second.nameFailure;
    segment = node->second.name;
    return ACPI_RC_OK;
  }

 private:
  std::vector<HACPI> order_;
  std::map<HACPI, ScriptedNode> nodes_;
  APIRET walkFailure_ = ACPI_RC_OK;
  std::size_t failAfter_ = 0;
  std::size_t walks_ = 0;
  std::vector<ScriptedEvaluation> evaluations_;
};

// One instance serves every ScriptedNamespace, so two alive at once would share nodes and log, and
// the end of either would empty both.
Scripted& Script() {
  static Scripted scripted;
  return scripted;
}

}  // namespace

ScriptedNamespace::ScriptedNamespace() {
  Script().Clear();
  acpi::SelectNamespace(&Script());
}

ScriptedNamespace::~ScriptedNamespace() {
  // Deselected first, so the library has left the script before its nodes go.
  acpi::SelectNamespace(nullptr);
  Script().Clear();
}

HACPI ScriptedNamespace::AddZone(std::string_view name) {
  return Script().Add(ACPI_TYPE_THERMAL_ZONE, name);
}
HACPI ScriptedNamespace::AddDevice(std::string_view name) {
  return Script().Add(ACPI_TYPE_DEVICE, name);
}

void ScriptedNamespace::SetInteger(HACPI owner, std::string_view object, std::uint64_t value) {
  ScriptedObject& entry = Script().Node(owner).objects[std::string(object)];
  // Starting from a fresh entry drops an earlier failure or package, which would otherwise outlive
  // the new value.
  entry = ScriptedObject{};
  entry.value.integer = value;
}

void ScriptedNamespace::SetPackage(HACPI owner, std::string_view object, std::vector<HACPI> elements) {
  ScriptedObject& entry = Script().Node(owner).objects[std::string(object)];
  entry = ScriptedObject{};
  entry.value.isPackage = true;
  entry.value.elements = std::move(elements);
}

void ScriptedNamespace::SetFailure(HACPI owner, std::string_view object, APIRET status) {
  ScriptedObject& entry = Script().Node(owner).objects[std::string(object)];
  entry = ScriptedObject{};
  // ACPI_RC_OK would read as no failure in Evaluate, so it is replaced by a real error.
  entry.failure = status == ACPI_RC_OK ? ACPI_RC_UNREADABLE : status;
}

void ScriptedNamespace::RemoveObject(HACPI owner, std::string_view object) {
  auto& objects = Script().Node(owner).objects;
  // Removing an object that is not there does nothing; afterwards Evaluate answers ACPI_RC_ABSENT
  // for it.
  if (const auto found = objects.find(object); found != objects.end()) objects.erase(found);
}

void ScriptedNamespace::FailName(HACPI object, APIRET status) {
  // Only the name lookup fails; walks still list the object and Evaluate still answers for it.
  Script().Node(object).nameFailure = status == ACPI_RC_OK ? ACPI_RC_UNREADABLE : status;
}

void ScriptedNamespace::FailWalk(APIRET status, std::size_t afterVisits) {
  Script().FailWalk(status == ACPI_RC_OK ? ACPI_RC_UNREADABLE : status, afterVisits);
}
void ScriptedNamespace::HealWalk() {
  Script().HealWalk();
}

std::size_t ScriptedNamespace::WalkCount() const {
  return Script().Walks();
}
// The reference is to the live log: later evaluations add to it, and ClearLog or a new
// ScriptedNamespace empties it. Copy it to keep a snapshot.
const std::vector<ScriptedEvaluation>& ScriptedNamespace::Evaluations() const {
  return Script().Evaluations();
}
void ScriptedNamespace::ClearLog() {
  Script().ClearLog();
}

}  // namespace kalorvik::testing
