// The ACPI access library: a walk over the namespace by object type, the
// evaluation of a named object into a caller's buffer, and an object's own
// four-character name.
//
// Behind these entry points sits either the kernel's thermal zones in sysfs
// (the default, rooted at /sys or at $KALORVIK_SYSFS_ROOT) or a scripted
// in-memory namespace for tests (platform/acpi/testing).
//
// sysfs mapping, in short:
//  - thermal zone objects are the class/thermal/thermal_zoneN whose `type`
//    is "acpitz", walked in increasing N; a zone's handle stands for its
//    number N, so it stays valid while the directory is gone (its objects are
//    then absent) and answers with fresh values once it is back;
//  - only when the tree holds no such zone: the CPU's thermal zones (by
//    `type`, as listed in platform/acpi/cpu_sensor_names.h), objects as for
//    an ACPI zone except that a trip point at 0 is unset and absent; and
//    only without those either: the CPU's hwmon chips (class/hwmon/hwmonN
//    whose `name` is listed there and that have a tempK_input), one zone
//    each, with _TMP, _CRT and _AC0 from the lowest K's tempK_input,
//    tempK_crit and tempK_max.
//    Standard error says once which of them is read instead. One of these
//    whose directory goes is said once and looked for again by its zone
//    type or chip name, at most once every 2 s; found under any number, it
//    is read there under its old handle and name;
//  - _TMP from `temp`; _CRT, _PSV, _AC0 from the trip points of type
//    critical, passive and the first active; millidegrees m become tenths of
//    kelvin m / 100 + 2732, the division rounded half away from zero;
//  - _PSL / _AL0 exist exactly when the zone has a passive / active trip:
//    packages of references to the cooling devices bound to that trip, in
//    increasing cooling-device number; a cdevK link counts only when it
//    reaches a cooling_deviceN registered in the same tree;
//  - _TSP, _TC1, _TC2 are never there;
//  - numbers are read as the kernel writes them: "thermal_zone007" or
//    "thermal_zone00" is no zone, nor is any number above 1091663 (past the
//    last name below: such an entry is left out of the walk, as if it were
//    not there);
//  - names are the last segment of the ACPI `path` of the device's node
//    (reached through `device`, or `device/firmware_node` for platform
//    devices such as fans). Without a usable ACPI path (and always for the
//    CPU's zones and chips) the name comes from the number N, unique for
//    every N from 0 to 1091663: "TZnn" / "CDnn" / "HWnn" for N below 100,
//    "Tnnn" / "Cnnn" / "Hnnn" below 1000, from 1000 to 18575 the first
//    letter followed by N - 1000 in three letters counting from AAA (1000
//    "TAAA", 1001 "TAAB", 10000 "TNIE", 18575 "TZZZ"), which no name of
//    digits is; from 18576 on, N - 18576 as a letter other than C, H and T
//    (A, B, D, ... Z, 46656 numbers each) and three base-36 digits 0-9A-Z
//    (18576 "A000", 18577 "A001", 18611 "A00Z", 999999 "Y19R", 1091663
//    "ZZZZ"), which begins differently from every name before; there the
//    kind's letter is lost, so a zone and a cooling device may share a name;
//  - every evaluation reads its files afresh; a missing, unreadable, empty,
//    non-numeric, out-of-range or overlong file, or a temperature below
//    absolute zero, makes the object absent for that evaluation;
//  - an entry whose `type` can never be read is no zone and is left out:
//    a dangling or self-looping link, an entry that is not a directory, a
//    `type` that is a directory (ENOENT, ELOOP, ENOTDIR, EISDIR). A zone
//    whose `type` cannot be read for any other reason (EACCES, EMFILE, EIO,
//    EAGAIN, ...) fails the walk (ACPI_RC_UNREADABLE, "cannot read ..." once
//    on standard error): which zones there are is not known until a later
//    walk can read it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base_types.h"

// Objects are named by opaque 32-bit handles.
using HACPI = ULONG;
constexpr HACPI HACPI_NONE = 0;
constexpr HACPI HACPI_ROOT = 0xFFFFFFFFu;

// Statuses: 0 is success, everything else a failure.
constexpr APIRET ACPI_RC_OK = 0;
constexpr APIRET ACPI_RC_ABSENT = 1;        // no such object, or it cannot be read now
constexpr APIRET ACPI_RC_TOO_BIG = 2;       // the result does not fit the caller's buffer
constexpr APIRET ACPI_RC_BAD_ARGUMENT = 3;  // null pointer, unknown handle, name kind, ...
constexpr APIRET ACPI_RC_UNREADABLE = 4;    // the namespace itself could not be read
constexpr APIRET ACPI_RC_STOPPED = 5;       // a visitor asked the walk to stop

// Object types, in the ACPI ObjectType numbering.
constexpr ULONG ACPI_TYPE_ANY = 0;
constexpr ULONG ACPI_TYPE_INTEGER = 1;
constexpr ULONG ACPI_TYPE_PACKAGE = 4;
constexpr ULONG ACPI_TYPE_DEVICE = 6;
constexpr ULONG ACPI_TYPE_THERMAL_ZONE = 13;
// A package element that refers to a named object (outside that numbering).
constexpr ULONG ACPI_TYPE_REFERENCE = 20;

// Name kinds for AcpiObjectName.
constexpr ULONG ACPI_NAME_SEGMENT = 1;  // the object's own four characters, then NUL

// A caller's buffer. On success `capacity` is set to the bytes written; on
// failure the record and the area are left as they were.
struct ACPIBUFFER {
  ULONG capacity;
  PVOID pointer;
};

// The result record at the start of the buffer. Element records of a package
// follow it in the same buffer, one ACPIRESULT each.
struct ACPIRESULT {
  ULONG type;   // ACPI_TYPE_*
  ULONG count;  // package: number of elements; 0 otherwise
  union {
    std::uint64_t integer;  // ACPI_TYPE_INTEGER
    ACPIRESULT* elements;   // ACPI_TYPE_PACKAGE: the first element record
    HACPI reference;        // ACPI_TYPE_REFERENCE: 0 when it refers to nothing
  };
};
static_assert(sizeof(ACPIRESULT) == 16);
static_assert(offsetof(ACPIRESULT, count) == 4);
static_assert(offsetof(ACPIRESULT, integer) == 8);

// Called once per matching object, on the walking thread, before the walk
// returns. Return 0 to go on; anything else stops the walk.
using PFNACPIVISITOR = ULONG (*)(HACPI object, PVOID context);

// Visits every object of `type` below `start` (only HACPI_ROOT has objects
// below it; a `maxDepth` of 0 reaches nothing). Returns ACPI_RC_OK when the
// walk completed, ACPI_RC_STOPPED when a visitor stopped it (`stoppedAt`,
// when not null, then receives that object; otherwise 0), or the failure that
// ended it. Over sysfs, a tree without any sensor is ACPI_RC_ABSENT: there
// may be one at a later walk (a driver loaded late); the tree is then looked
// at again at most once every 2 s, the walks between answering at once.
APIRET AcpiWalkObjects(ULONG type, HACPI start, ULONG maxDepth, PFNACPIVISITOR visitor, PVOID context,
                       HACPI* stoppedAt);

// Evaluates the object `name` (four characters, NUL-terminated) under
// `object` into `result`. `arguments` must be null: no object here takes any.
APIRET AcpiEvaluate(HACPI object, PCSZ name, PVOID arguments, ACPIBUFFER* result);

// Writes the object's name of the given kind into `name` (5 bytes for
// ACPI_NAME_SEGMENT). Writes nothing on failure.
APIRET AcpiObjectName(HACPI object, ULONG kind, ACPIBUFFER* name);
