#pragma once
// OpenCASCADE's algorithms and its STEP translator print progress and
// transfer lines to standard output through the default messenger; programs
// whose standard output is data (the engine tool's JSON) switch that off.
namespace vgr_app {

// Removes the standard-output printers from OpenCASCADE's default messenger
// for the whole process.
void _silence_occt_messages();

}  // namespace vgr_app
