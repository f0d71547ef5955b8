/*
 * Turns a list of entries into ZIP bytes without touching the disk. libzip writes into a growable
 * memory source, entries are only registered in the loop, and zip_close produces the archive,
 * which is then read back from that same source.
 */
#include "zip_writer.h"

#include <stdexcept>
#include <zip.h>

namespace testzip {

QByteArray make(const QList<Entry> &entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t *target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target)
        throw std::runtime_error("zip source");
    zip_source_keep(target); // read back after zip_close
    zip_t *zip = zip_open_from_source(target, ZIP_TRUNCATE, &error);
    if (!zip) {
        zip_source_free(target);
        throw std::runtime_error("zip open");
    }
    for (const Entry &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        if (entry.name.endsWith(u'/')) {
            // Data and the stored flag are ignored for folders; a repeated folder name throws,
            // since no overwrite flag is passed.
            if (zip_dir_add(zip, name.constData(), ZIP_FL_ENC_UTF_8) < 0)
                throw std::runtime_error("zip folder");
            continue;
        }
        // libzip reads the data at zip_close, while the caller's entries are still alive.
        zip_source_t *source = zip_source_buffer(zip, entry.data.constData(), zip_uint64_t(entry.data.size()), 0);
        if (!source)
            throw std::runtime_error("zip entry source");
        // A repeated file name replaces the earlier entry in its place: a, b, a gives two entries,
        // the first with the last data.
        const zip_int64_t index = zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // libzip owns the source only once the add succeeds.
            zip_source_free(source);
            throw std::runtime_error("zip add");
        }
        if (entry.stored)
            zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_STORE, 0);
    }
    if (zip_close(zip) < 0) {
        // A failed zip_close leaves the archive open, so it must be discarded.
        zip_discard(zip);
        zip_source_free(target);
        throw std::runtime_error("zip close");
    }
    QByteArray out;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_source_stat(target, &st) == 0 && zip_source_open(target) == 0) {
        out.resize(qsizetype(st.size));
        const zip_int64_t got = zip_source_read(target, out.data(), st.size);
        // Trims to the bytes really read; a read error gives an empty array.
        out.resize(got < 0 ? 0 : qsizetype(got));
        zip_source_close(target);
    }
    zip_source_free(target);
    zip_error_fini(&error);
    return out;
}

} // namespace testzip
