// The result server's section of a host's configuration, which most tests of this plug-in run beside the class they
// drive. It begins and ends with a line break, so that it joins with the sections around it.
#pragma once

#include <string>

/// The result server at "result", its results, overlay and album ports below it, over the album store at
/// "albumdata"; warnings below 0.9 and errors below 0.5.
inline const std::string resultSection = R"(
            [dovresult.result]
            spDovResult = "result"
            spResult = "result.results"
            spOverlay = "result.overlay"
            spAlbum = "result.album"
            scpAlbumData = "albumdata"
            JobDataBase = "job1"
            WrnTol = 0.9
            ErrTol = 0.5
)";
