// Part of every program of the tree (see project_program): sets the standard streams up before `main` runs, so
// that what the program and its plug-ins print goes on line by line and counts toward its log's bound.
#include "platform/os/log_rotation.hpp"

namespace {

[[maybe_unused]] const bool standardStreamsKept = (os::keepStandardStreams(), true);

} // namespace
