#pragma once

// The local time zone of a long-running program.
namespace OXTPlatform {

// With TZ unset, glibc looks at /etc/localtime again (a stat of the file) at
// every conversion to or from local time, and the service converts an
// instrument's time at every answer, under the project's lock. Named once
// in TZ as glibc's default file, the zone is read once and kept, with the
// same rules; a change of the system's zone is then taken at the next
// start. A TZ already set is left as it is. Called first thing in main(),
// before any thread starts.
void keepLocalTimeZoneRead();

} // namespace OXTPlatform
