#include "core/conversion/engine/entry_preparation.h"

namespace {

DestinationOptions destinationsOf(const RunOptions& options) {
    DestinationOptions destinations = options.destinations;
    destinations.format = options.conversion.format;
    return destinations;
}

} // namespace

EntryPreparation::EntryPreparation(RunOptions options)
    : options_(std::move(options)), destinations_(destinationsOf(options_)) {}

void EntryPreparation::setOptions(RunOptions options) {
    if (options == options_)
        return;
    options_ = std::move(options);
    if (DestinationOptions rule = destinationsOf(options_); !(rule == destinations_.options()))
        destinations_.setOptions(std::move(rule));
}

bool EntryPreparation::insideOutputFolder(const DestinationSource& source) const {
    return destinations_.insideOutputFolder(source);
}

PreparedEntry EntryPreparation::prepare(const TInputFile& entry) {
    return settle(destinationSourceOf(entry));
}

PreparedEntry EntryPreparation::prepare(DestinationSource file) {
    if (!options_.destinations.namePattern.isEmpty())
        file.tags = destinationSourceOf(ReadInputFile(file.path, mp4_, aac_)).tags;
    return settle(file);
}

PreparedEntry EntryPreparation::settle(const DestinationSource& source) {
    PreparedEntry prepared;
    FileConversionResult& known = prepared.result;
    const Destination destination = destinations_.assign(source);
    known.output = destination.path;
    known.warnings = destination.warnings;
    if (destination.failed()) {
        known.outcome = FileOutcome::Failed;
        known.reason = destination.failReason;
        return prepared;
    }
    if (!destination.skipped()) {
        if (const std::optional<QString> problem = makeFolders(destination.path)) {
            known.outcome = FileOutcome::Failed;
            known.reason = *problem;
            return prepared;
        }
    }
    // The pictures belong beside a kept output as much as beside a new one.
    known.warnings << destinations_.copyFolderPictures(source.path, destination);
    if (destination.skipped()) {
        known.outcome = FileOutcome::Skipped;
        known.reason = destination.skipReason;
        return prepared;
    }
    FileConversionRequest& request = prepared.request.emplace();
    request.source = source.path;
    request.destination = destination.path;
    request.settings = options_.conversion;
    request.makerUrl = options_.makerUrl;
    return prepared;
}
