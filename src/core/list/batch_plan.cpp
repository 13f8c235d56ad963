#include "core/list/batch_plan.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace {

// Two destinations are one file when they name the same file in the same real folder (links
// to the folder and "." or ".." steps resolved).
QString destinationKey(const QString& destination) {
    const QFileInfo info(destination);
    QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (folder.isEmpty())
        folder = QDir::cleanPath(info.absolutePath());
    return folder + u'/' + info.fileName();
}

} // namespace

BatchPlan MakeBatchPlan(const QStringList& sources, OutputFormat format, const QString& outputDir) {
    BatchPlan plan;
    QHash<QString, std::size_t> groupOfKey;
    for (const QString& source : sources) {
        const int index = int(plan.items.size());
        plan.items.push_back({source, OutputPath(source, format, outputDir)});
        const QString key = destinationKey(plan.items.back().destination);
        auto group = groupOfKey.constFind(key);
        if (group == groupOfKey.cend()) {
            group = groupOfKey.insert(key, plan.groups.size());
            plan.groups.emplace_back();
        }
        plan.groups[*group].push_back(index);
    }
    return plan;
}
