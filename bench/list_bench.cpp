// Adds the files named in a list (one path a line) to the input list model the way a drop does,
// and prints the time it took and the heap the model holds afterwards.
//
// Usage: quenby-list-bench LIST_FILE

#include "core/list/input_list.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>

#include <cstdio>
#include <malloc.h>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: quenby-list-bench LIST_FILE\n");
        return 2;
    }
    QFile listFile(QString::fromLocal8Bit(argv[1]));
    if (!listFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    const QStringList paths =
        QString::fromUtf8(listFile.readAll()).split(u'\n', Qt::SkipEmptyParts);

    const std::size_t heapBefore = mallinfo2().uordblks;
    QElapsedTimer timer;
    timer.start();
    auto* list = new InputList;
    int added = 0;
    for (const QString& path : paths) {
        if (IsInputFileExtension(path) && list->addIfNew(path))
            ++added;
    }
    const qint64 elapsedMs = timer.elapsed();
    // The tag readers keep nothing between files; what the heap grew by is the list.
    const std::size_t heapAfter = mallinfo2().uordblks;
    std::printf("files=%d add_ms=%lld model_bytes=%zu\n", added, static_cast<long long>(elapsedMs),
                heapAfter - heapBefore);
    delete list;
    return added == paths.size() ? 0 : 1;
}
