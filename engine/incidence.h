#pragma once
// How the light meets the stack: from air at an angle to the normal, polarised or not.

#include <charconv>
#include <optional>
#include <string_view>

namespace lamivex {

// s or p light, or unpolarised light: the mean of the results of the two.
enum class Polarisation { S, P, Mean };

// Angles of incidence in degrees the model takes, 0 ≤ angle < 90, and whose written text reads
// back as one: just below 90 the text would round to "90".
bool IsIncidentAngle(double degrees);

// An angle typed or given on the command line: the whole text, blanks around it aside, must be a
// number, and an angle of incidence.
inline std::optional<double> IncidentAngleOfText(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    double angle = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), angle);
    if (error != std::errc() || end != text.data() + text.size() || !IsIncidentAngle(angle)) return std::nullopt;
    return angle;
}

// The word for a polarisation in layer files and on the command line.
inline std::string_view PolarisationKeyword(Polarisation polarisation)
{
    switch (polarisation) {
    case Polarisation::S: return "s";
    case Polarisation::P: return "p";
    case Polarisation::Mean: break;
    }
    return "mean";
}

inline std::optional<Polarisation> PolarisationOfKeyword(std::string_view word)
{
    for (const Polarisation p : {Polarisation::S, Polarisation::P, Polarisation::Mean}) {
        if (word == PolarisationKeyword(p)) return p;
    }
    return std::nullopt;
}

}  // namespace lamivex
