#include "core/list/batch_plan.h"

#include "core/list/input_file.h"
#include "core/tags/mp4tag.h"
#include "core/tags/raw_aac_analysis.h"

BatchPlan MakeBatchPlan(const std::vector<DestinationSource>& sources,
                        const DestinationOptions& options) {
    BatchPlan plan;
    RunDestinations run(options);
    TMp4Tag mp4;
    RawAacAnalysis aac;
    for (DestinationSource source : sources) {
        if (run.insideOutputFolder(source)) {
            plan.leftOut << source.path;
            continue;
        }
        // The tags are read as the list reads a file when it is added.
        if (!options.namePattern.isEmpty())
            source.tags = destinationSourceOf(ReadInputFile(source.path, mp4, aac)).tags;
        // Braces, not emplace_back's parentheses: clang 14 has no aggregate init from them.
        BatchPlan::Item& item =
            plan.items.emplace_back(BatchPlan::Item{source.path, run.assign(source)});
        Destination& destination = item.destination;
        if (destination.failed())
            continue;
        if (!destination.skipped()) {
            if (const std::optional<QString> problem = makeFolders(destination.path)) {
                destination.failReason = *problem;
                continue;
            }
        }
        // The pictures belong beside a kept output as much as beside a new one.
        destination.warnings << run.copyFolderPictures(source.path, destination);
        if (!destination.skipped())
            plan.groups.push_back({int(plan.items.size()) - 1});
    }
    return plan;
}
