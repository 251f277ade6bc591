/*
 * Turns a text file of `name = value` lines into a CameraFile, then opens that camera and applies
 * the settings to it. read() trims each line, passes over blank ones and comments, and hands the
 * rest to addLine(), which puts a few reserved names into fields of their own and queues the
 * others in file order. Feature names are not checked while reading, so a misspelt one comes to
 * light only in open(), when the camera refuses it.
 */
#include "platform/grabber/camera_file.hpp"

#include <fmt/format.h>

#include <fstream>

namespace grabber {

namespace {

std::string trimmed(const std::string& text) {
    // std::getline leaves the carriage return of a CRLF file on the line, so it counts as a blank.
    constexpr auto blanks = " \t\r";
    const std::size_t first = text.find_first_not_of(blanks);
    return first == text.npos ? "" : text.substr(first, text.find_last_not_of(blanks) + 1 - first);
}

std::optional<Transport> transportNamed(const std::string& name) {
    for (const Transport transport : {Transport::GigEVision, Transport::USB3Vision, Transport::Fake})
        if (name == toString(transport))
            return transport;
    return std::nullopt;
}

/// Takes one line that is no comment; false if it makes no sense.
bool addLine(CameraFile& file, const std::string& line) {
    const std::size_t equals = line.find('=');
    const std::string name = trimmed(line.substr(0, equals));
    // A blank inside the name means a missing '=', as in `Width 64`, which would otherwise be
    // queued as a command.
    if (name.empty() || name.find_first_of(" \t") != name.npos)
        return false;
    if (equals == line.npos) {
        file.settings.push_back({name, std::nullopt});
        return true;
    }
    const std::string value = trimmed(line.substr(equals + 1));
    if (name == "Transport") {
        const std::optional<Transport> transport = transportNamed(value);
        // An unknown name keeps the old transport, but the false below makes read() throw.
        file.transport = transport.value_or(file.transport);
        return transport.has_value();
    }
    if (name == "PacketSocket") {
        file.stream.packetSocket = value == "true";
        return value == "true" || value == "false";
    }
    if (name == "Camera")
        file.cameraId = value;
    else if (name == "InputSignal")
        file.inputSignal = value;
    else
        file.settings.push_back({name, value});
    return true;
}

} // namespace

CameraFile CameraFile::read(const std::filesystem::path& file) {
    const auto failure = [&](const std::string& reason) {
        return Error(ErrorCode::BadCameraFile, "CameraFile::read", file.native() + ": " + reason);
    };
    std::ifstream in(file);
    if (!in)
        throw failure("cannot be read");

    CameraFile result;
    std::string line;
    // Skipped lines are counted too, so the number in the message is the one an editor shows.
    for (int number = 1; std::getline(in, line); ++number) {
        line = trimmed(line);
        if (!line.empty() && !line.starts_with('#') && !addLine(result, line))
            throw failure(fmt::format("line {} is not understood: {}", number, line));
    }
    if (result.cameraId.empty())
        throw failure("names no Camera");
    return result;
}

std::unique_ptr<Camera> CameraFile::open(System& system) const {
    std::unique_ptr<Camera> camera = system.open(transport, cameraId, stream);
    // Order matters where one feature limits another, and a repeated feature is set each time. If
    // one is refused, the exception destroys the camera, so the caller never holds a
    // half-configured one.
    for (const auto& [feature, value] : settings) {
        if (value)
            camera->setText(feature, *value);
        else
            camera->execute(feature);
    }
    return camera;
}

} // namespace grabber
