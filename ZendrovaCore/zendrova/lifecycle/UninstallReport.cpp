/*
 * Reads the helper's JSON output into report structures, strict about required fields and lenient
 * about the rest. Decoding starts from the trimmed output line; the report reader then takes in
 * its blockers, notes and error. The std::type_identity parameter carries no data: it tells apart
 * overloads that would otherwise differ only in return type.
 */
#include "zendrova/lifecycle/UninstallReport.hpp"

#include "zendrova/lifecycle/LifecycleJson.hpp"

#include "zendrova/common/UnicodeText.hpp"

namespace zendrova {

UninstallBlocker fromJSON(const json::Value& value, std::type_identity<UninstallBlocker>) {
    const json::ObjectReader reader(value);
    UninstallBlocker blocker;
    blocker.kind = reader.required<std::string>("kind");
    // Tested by hand so that an id of another type, such as 7, leaves the field unset and the
    // blocker is kept.
    if (const auto* id = reader.find("id"); id != nullptr && id->is_string()) {
        blocker.id = id->get<std::string>();
    }
    blocker.detail = reader.required<std::string>("detail");
    // Only a JSON true sets this: the text "true" leaves it false.
    if (const auto* overridable = reader.find("overridable"); overridable != nullptr && overridable->is_boolean()) {
        blocker.overridable = overridable->get<bool>();
    }
    return blocker;
}

UninstallStepError fromJSON(const json::Value& value, std::type_identity<UninstallStepError>) {
    const json::ObjectReader reader(value);
    return {reader.required<std::string>("step"), reader.required<std::string>("message")};
}

UninstallReport fromJSON(const json::Value& value, std::type_identity<UninstallReport>) {
    const json::ObjectReader reader(value);
    UninstallReport report;
    report.ok = reader.required<bool>("ok");
    report.check = reader.optional<bool>("check");
    report.blockers = reader.optionalArray<UninstallBlocker>("blockers").value_or(std::vector<UninstallBlocker>{});
    report.notes = reader.optionalArray<std::string>("notes").value_or(std::vector<std::string>{});
    if (const auto* error = reader.find("error")) {
        try {
            report.error = json::read<UninstallStepError>(*error);
        } catch (const json::DecodeError&) {
            // An unreadable error leaves the report without one.
        }
    }
    return report;
}

std::optional<UninstallReport> UninstallReport::decode(std::string_view standardOutput) {
    // Trimming comes first so that the newline ending the line is not counted as a break:
    // "{...}\n" goes on to the decoder, while two lines of JSON give nothing.
    const auto line = unicode::trimmedWhiteSpace(standardOutput);
    if (line.empty() || unicode::containsLineBreak(line)) {
        return std::nullopt;
    }
    return json::decode<UninstallReport>(line);
}

}  // namespace zendrova
