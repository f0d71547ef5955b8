/*
 * Moves SQLite's temporary storage to memory for this one connection.
 */
#include "store/writer_connection.h"

#include "store/app_db.h"

void setUpWriterConnection(AppDb &db)
{
    db.db().exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
}
