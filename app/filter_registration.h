// The registration of the one media filter that the converter switches off
// while it exists: its entry in the legacy filter category then no longer
// names its class.
#pragma once

// Off writes a single space as the entry's "CLSID", on writes the class back.
// An entry that does not exist is left alone; the result is ignored.
void SwitchMediaFilter(bool on);
