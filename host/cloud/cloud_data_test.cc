/*
 * Exercises CompanyData against real SQLite files in a temporary folder: rows are packed from one
 * database, restored into another, and the two are compared through a separate connection. The
 * fixture supplies the tools for this: running SQL, dumping a query as typed text, and reading or
 * rewriting single entries of an archive held in memory. Failure cases feed RestoreAll archives
 * that are broken, oversized or altered, then check that rows, tables and the sync record are as
 * they were before. Digests tie the two directions together, since a restored entry must yield the
 * digest that was recorded for it.
 */
#include "host/cloud/cloud_data.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <zip.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "host/testing/sql_file.h"

namespace ktrx::host {
namespace {

namespace fs = std::filesystem;

// Googletest builds a new fixture for each test, so database files with the same name in different
// tests never meet.
class CloudDataTest : public ::testing::Test {
 protected:
  CloudDataTest() {
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array and
    // not a pointer to a literal.
    char tmpl[] = "/tmp/ktrx-cloud-data-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  ~CloudDataTest() override {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  void Exec(const std::string& file, const std::string& sql) { ktrx::testing::SqlIn(file, sql); }
  // Renders a result as "type:bytes|" per column and a newline per row, so that values which look
  // alike but differ in storage class compare unequal. The text 'a' gives "3:a|", the integer
  // 202401 gives "1:202401|", a null gives "5:|" and an empty blob "4:|". A statement that can't
  // be prepared, for instance on a table that doesn't exist, gives "", the same as a query without
  // rows.
  std::string Dump(const std::string& file, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    sqlite3_stmt* st = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) == SQLITE_OK)
      while (sqlite3_step(st) == SQLITE_ROW) {
        // The blob pointer is null for a null value and for a zero-length blob, hence the fallback
        // to "". Passing the byte count keeps zero bytes inside a blob, such as the first one of
        // x'00ff10'.
        for (int i = 0; i < sqlite3_column_count(st); ++i)
          out += std::to_string(sqlite3_column_type(st, i)) + ":" +
                 std::string(reinterpret_cast<const char*>(sqlite3_column_blob(st, i)) ? reinterpret_cast<const char*>(sqlite3_column_blob(st, i)) : "", sqlite3_column_bytes(st, i)) +
                 "|";
        out += "\n";
      }
    // Finalizing the null statement left by a failed prepare does nothing.
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }
  // The archive with one entry replaced (or added), compressed as method says.
  static std::string Rewrite(const std::string& archive, const std::string& name, const std::string& text,
                             int32_t method) {
    zip_error_t err;
    zip_error_init(&err);
    // The archive is copied into a growable source of its own, because closing the changed archive
    // writes the result back into that source. The caller's string stays as it was.
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &err);
    zip_source_begin_write(src);
    zip_source_write(src, archive.data(), archive.size());
    zip_source_commit_write(src);
    // zip_close drops the reference the archive took over. The extra one taken here keeps the
    // source alive so the result can be read afterwards, and zip_source_free below gives it back.
    zip_source_keep(src);
    zip_t* za = zip_open_from_source(src, 0, &err);
    EXPECT_TRUE(za);
    // The body isn't copied (last argument 0), so text has to outlive zip_close, which is when the
    // data is read and compressed.
    zip_source_t* body = zip_source_buffer(za, text.data(), text.size(), 0);
    zip_int64_t index = zip_file_add(za, name.c_str(), body, ZIP_FL_OVERWRITE);
    EXPECT_GE(index, 0);
    zip_set_file_compression(za, static_cast<zip_uint64_t>(index), method, 0);
    EXPECT_EQ(zip_close(za), 0);
    std::string out;
    // The source now holds the rewritten archive. Its length is found by seeking to the end, and
    // the second seek goes back to the start before reading.
    zip_source_open(src);
    zip_source_seek(src, 0, SEEK_END);
    out.resize(static_cast<size_t>(zip_source_tell(src)));
    zip_source_seek(src, 0, SEEK_SET);
    zip_source_read(src, out.data(), out.size());
    zip_source_close(src);
    zip_source_free(src);
    return out;
  }
  // Reads one entry of an archive in memory. An entry that is missing, or an archive that won't
  // open, gives "" and leaves *method untouched.
  static std::string Entry(const std::string& archive, const std::string& name, int32_t* method = nullptr) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(archive.data(), archive.size(), 0, &err);
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
    std::string out;
    zip_stat_t st;
    if (za && zip_stat(za, name.c_str(), 0, &st) == 0) {
      if (method) *method = st.comp_method;
      out.resize(static_cast<size_t>(st.size));
      zip_file_t* f = zip_fopen(za, name.c_str(), 0);
      zip_fread(f, out.data(), st.size);
      zip_fclose(f);
    }
    // An opened archive owns the source and frees it on close; after a failed open the source
    // still belongs to the caller.
    if (za) zip_close(za);
    else zip_source_free(src);
    return out;
  }
  std::string dir_;
};

// Rows of every type travel through an archive unchanged, grouped by the entry
// their period names; rows of no period and tables without one are "full".
TEST_F(CloudDataTest, EntriesPackAndRestoreRowsOfEveryType) {
  // The period values cover each kind of entry: '202401' is a month, '2024' a year, 'x' and null
  // fall to "full", and so does the settings table, which has no period column.
  std::string from = dir_ + "/from.db", to = dir_ + "/to.db";
  Exec(from,
       "create table sb_sbxx (sbzldm text, sbssq text, se real, n integer, b blob);"
       "insert into sb_sbxx values ('A', '202401', 1.5, 7, x'00ff10'), ('B', '202401', null, null, null),"
       " ('C', '2024', 2.25, -1, x''), ('D', 'x', 0, 0, null), ('E', null, 1, 1, null), ('F', 202402, 1, 1, null);"
       "create table settings (k text, v text); insert into settings values ('a', '中文');");
  std::string sbxx = "select * from sb_sbxx order by sbzldm", settings = "select * from settings";
  std::string expected = Dump(from, sbxx) + Dump(from, settings);

  std::vector<CompanyData::Restore> items;
  {
    CompanyData data(from, false);
    // Entries() promises no order, so the list is sorted before it is compared.
    std::vector<std::string> entries = data.Entries();
    std::sort(entries.begin(), entries.end());
    // (202402 is stored as text by the column's affinity.)
    EXPECT_EQ(entries, (std::vector<std::string>{"2024", "202401", "202402", "full"}));
    std::map<std::string, std::string> digests = data.Digests();
    // Packed together from one reading of the tables, each as packed alone.
    std::map<std::string, PackedEntry> many = data.PackMany(entries, [](const std::string& e) { return e + "|1|t"; });
    ASSERT_EQ(many.size(), entries.size());
    for (const std::string& e : entries) {
      PackedEntry p = data.Pack(e, e + "|1|t");
      EXPECT_EQ(p.digest, data.Digest(e)) << e;
      EXPECT_EQ(digests[e], p.digest) << e;
      EXPECT_EQ(many[e].digest, p.digest) << e;
      // The digest is left empty on purpose: RestoreAll records the one from the archive, which
      // the check on sync["202401"] below relies on.
      items.push_back({e, many[e].archive, SyncState{1, ""}});
    }
  }
  // Into a database that lacks the tables, and over rows that must go.
  Exec(to, "create table sb_sbxx (sbzldm text, sbssq text, se real, n integer, b blob);"
           "insert into sb_sbxx values ('Z', '202401', 9, 9, null), ('Y', 'q', 9, 9, null)");
  {
    // Row 'Z' belongs to 202401 and row 'Y', with period 'q', to "full". Both entries are among
    // the items, so both rows have to give way, while the missing settings table is made from its
    // packed statement.
    CompanyData data(to, false);
    data.RestoreAll(items, {}, 0);
    std::map<std::string, SyncState> sync = data.Sync();
    ASSERT_EQ(sync.size(), 4u);
    EXPECT_EQ(sync["202401"].version, 1);
    EXPECT_EQ(sync["202401"].digest, data.Digest("202401"));
  }
  EXPECT_EQ(Dump(to, sbxx) + Dump(to, settings), expected);
}

TEST_F(CloudDataTest, ADamagedArchiveRestoresNothing) {
  std::string file = dir_ + "/c.db";
  Exec(file, "create table t (ssq text, v text); insert into t values ('202401', 'a')");
  std::string before = Dump(file, "select * from t");
  CompanyData data(file, false);
  PackedEntry good = data.Pack("202401", "202401|1|t");
  // The good archive holds the very row the table already has, so the empty sync record is what
  // shows that nothing of the first item stayed.
  std::vector<CompanyData::Restore> items{{"202401", good.archive, {1, ""}}, {"202402", "not a zip", {1, ""}}};
  EXPECT_THROW(data.RestoreAll(items, {}, 0), std::runtime_error);
  EXPECT_EQ(Dump(file, "select * from t"), before);
  EXPECT_TRUE(data.Sync().empty());
}

// An archive of one stored entry whose declared size is set to `declared` in
// both of its headers.
std::string ArchiveDeclaring(const std::string& name, const std::string& data, uint32_t declared) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &err);
  // Keeps the buffer past zip_close, which would otherwise free it along with the archive.
  zip_source_keep(target);
  zip_t* za = zip_open_from_source(target, ZIP_TRUNCATE, &err);
  zip_int64_t at = zip_file_add(za, name.c_str(), zip_source_buffer(za, data.data(), data.size(), 0), 0);
  zip_set_file_compression(za, static_cast<zip_uint64_t>(at), ZIP_CM_STORE, 0);
  zip_close(za);
  std::string out;
  zip_source_open(target);
  zip_source_seek(target, 0, SEEK_END);
  out.resize(static_cast<size_t>(zip_source_tell(target)));
  zip_source_seek(target, 0, SEEK_SET);
  zip_source_read(target, out.data(), out.size());
  zip_source_close(target);
  zip_source_free(target);
  // Overwrites the four-byte, little-endian uncompressed size in a header: it sits 22 bytes into
  // the local header and 24 into the central directory one. 0xFFFFFFF0 is written as F0 FF FF FF.
  // The compressed size keeps its true value, so the two disagree. The length 4 is passed to find
  // so that exactly the signature is matched.
  auto patch = [&](const char* signature, size_t offset) {
    size_t p = out.find(signature, 0, 4);
    EXPECT_NE(p, std::string::npos);
    for (int i = 0; i < 4 && p != std::string::npos; ++i) out[p + offset + i] = static_cast<char>(declared >> (8 * i));
  };
  patch("PK\3\4", 22);
  patch("PK\1\2", 24);
  return out;
}

// An entry that declares more than its bytes can hold, or more than any backup
// holds, is refused before anything is allocated for it; nothing is restored.
TEST_F(CloudDataTest, AnArchiveDeclaringHugeEntriesIsRefusedWithoutTakingTheMemory) {
  std::string file = dir_ + "/c.db";
  Exec(file, "create table t (ssq text, v text); insert into t values ('202401', 'a')");
  std::string before = Dump(file, "select * from t");
  // The first case claims about 4.3 GB for 1000 bytes, far beyond any deflate ratio. The second
  // claims 1100 MB for 1100 KB, a ratio of 1024 that deflate can just reach, so it gets past that
  // check and is stopped by the 1024 MB limit. The differing messages show which check refused the
  // archive.
  struct Case {
    size_t bytes;
    uint32_t declared;
    const char* message;
  } cases[] = {
      {1000, 0xFFFFFFF0u, "云备份数据已损坏：[t.rows]声明的大小超出其压缩数据所能容纳的大小"},
      {1100 * 1024, 1100u * 1024 * 1024, "云备份数据过大：超过1024MB的上限[t.rows]"},
  };
  for (const Case& c : cases) {
    std::string archive = ArchiveDeclaring("t.rows", std::string(c.bytes, 'x'), c.declared);
    CompanyData data(file, false);
    // Stays empty if nothing is thrown, which fails the comparison below.
    std::string message;
    try {
      data.RestoreAll({{"202401", archive, {1, ""}}}, {}, 0);
    } catch (const std::runtime_error& e) {
      message = e.what();
    }
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(Dump(file, "select * from t"), before);
  }
  // The same archive with its true size is read (and found to hold no rows of ours).
  CompanyData data(file, false);
  EXPECT_THROW(data.RestoreAll({{"202401", ArchiveDeclaring("t.rows", std::string(1000, 'x'), 1000), {1, ""}}}, {}, 0),
               std::runtime_error);
}

// An archive from the store whose table statement does more than create its
// table (here: attach and write a file of its choosing) restores nothing.
TEST_F(CloudDataTest, AnArchivesTableStatementCreatesItsTableAndNothingElse) {
  std::string source = dir_ + "/s.db", target = dir_ + "/t.db", planted = dir_ + "/planted.db";
  Exec(source, "create table evil (ssq text, v text); insert into evil values ('202401', 'a')");
  // The temporary CompanyData closes its connection at the end of this statement; the packed bytes
  // are independent of it.
  PackedEntry packed = CompanyData(source, false).Pack("202401", "202401|1|t");
  auto rewrite = [&](const std::string& sql) { return Rewrite(packed.archive, "evil.sql", sql, ZIP_CM_DEFAULT); };
  // Three ways to stray: a different kind of statement first, a create for another table than the
  // entry's name says, and the right create followed by a second statement.
  for (const std::string& sql :
       {"attach database '" + planted + "' as x; create table x.p (a)", std::string("create table other (a)"),
        std::string("create table evil (ssq text, v text); pragma writable_schema = 1")}) {
    SCOPED_TRACE(sql);
    CompanyData data(target, true);
    std::vector<CompanyData::Restore> items{{"202401", rewrite(sql), {1, ""}}};
    EXPECT_THROW(data.RestoreAll(items, {}, 0), std::runtime_error);
    EXPECT_FALSE(fs::exists(planted));
    // Dump uses its own connection and so sees committed data. The rounds share one target file,
    // so a table left by one would also show up in the next.
    EXPECT_EQ(Dump(target, "select name from sqlite_master where name in ('evil', 'other')"), "");
  }
  // The statement the backup made itself still restores the table.
  CompanyData data(target, true);
  EXPECT_NO_THROW(data.RestoreAll({{"202401", packed.archive, {1, ""}}}, {}, 0));
  EXPECT_EQ(Dump(target, "select v from evil"), "3:a|\n");
}

// A period column of numbers holds no month: its rows are "full", and
// restoring a month neither packs nor removes them.
TEST_F(CloudDataTest, RowsWithANumberForPeriodBelongToFull) {
  std::string from = dir_ + "/n.db", to = dir_ + "/m.db";
  const char* schema = "create table nums (ssq integer, v text);";
  // Integer affinity turns the text '202401' into a number, while '202402x' can't be converted and
  // stays text, though not of six digits. All three rows therefore land in "full".
  Exec(from, std::string(schema) + "insert into nums values (202401, 'a'), ('202401', 'b'), ('202402x', 'c')");
  Exec(to, std::string(schema) + "insert into nums values (202401, 'kept')");
  CompanyData source(from, false);
  std::vector<std::string> entries = source.Entries();
  EXPECT_EQ(entries, std::vector<std::string>{"full"});
  // An entry without rows still packs into an archive that can be restored; its digest is empty.
  PackedEntry month = source.Pack("202401", "202401|1|t");
  EXPECT_EQ(month.digest, "");
  // The kept row holds the number 202401, which looks like the month being restored but belongs to
  // "full", so it has to survive.
  CompanyData(to, false).RestoreAll({{"202401", month.archive, {1, ""}}}, {}, 0);
  EXPECT_EQ(Dump(to, "select * from nums"), "1:202401|3:kept|\n");
  // Restoring "full" does cover the kept row: it goes, and the three source rows take its place.
  CompanyData(to, false).RestoreAll({{"full", source.Pack("full", "full|1|t").archive, {1, ""}}}, {}, 0);
  EXPECT_EQ(Dump(to, "select * from nums order by v"), Dump(from, "select * from nums order by v"));
}

// Rows are deflated, the short texts beside them stored; an archive written with
// every entry deflated restores the same.
TEST_F(CloudDataTest, ArchivesOfEitherCompressionRestore) {
  std::string from = dir_ + "/a.db", to = dir_ + "/b.db";
  Exec(from, "create table t (ssq text, v text); insert into t values ('202401', 'a'), ('202401', 'b')");
  PackedEntry packed = CompanyData(from, false).Pack("202401", "202401|1|t");
  // Entry sets this only when it finds the entry; -1 equals neither of the two methods checked
  // below.
  int32_t method = -1;
  EXPECT_FALSE(Entry(packed.archive, "t.rows", &method).empty());
  EXPECT_EQ(method, ZIP_CM_DEFLATE);
  for (const char* name : {"VERSION", "DIGEST", "t.sql"}) {
    EXPECT_FALSE(Entry(packed.archive, name, &method).empty()) << name;
    EXPECT_EQ(method, ZIP_CM_STORE) << name;
  }
  std::string deflated = packed.archive;
  // Each round works on the result of the one before, so the final archive has all three entries
  // deflated. The texts are taken from the untouched original.
  for (const char* name : {"VERSION", "DIGEST", "t.sql"})
    deflated = Rewrite(deflated, name, Entry(packed.archive, name), ZIP_CM_DEFLATE);
  EXPECT_EQ(Entry(deflated, "DIGEST", &method), packed.digest);
  EXPECT_EQ(method, ZIP_CM_DEFLATE);
  CompanyData target(to, true);
  target.RestoreAll({{"202401", deflated, {1, ""}}}, {}, 0);
  EXPECT_EQ(Dump(to, "select * from t order by v"), Dump(from, "select * from t order by v"));
  EXPECT_EQ(target.Sync()["202401"].digest, packed.digest);
}

// A restore that made a table and then failed takes the table back; the same
// database then reads and restores as if the failed restore had never run.
TEST_F(CloudDataTest, AFailedRestoreTakesBackTheTablesItMade) {
  std::string source = dir_ + "/s.db", target = dir_ + "/t.db";
  Exec(source, "create table made (ssq text, v text); insert into made values ('202401', 'a')");
  PackedEntry packed = CompanyData(source, false).Pack("202401", "202401|1|t");
  CompanyData data(target, true);
  // The good archive comes first so that its table is made before the second item fails.
  EXPECT_THROW(data.RestoreAll({{"202401", packed.archive, {1, ""}}, {"202402", "not a zip", {1, ""}}}, {}, 0),
               std::runtime_error);
  EXPECT_EQ(Dump(target, "select name from sqlite_master where name = 'made'"), "");
  // The same object is used on purpose. It remembers the table list between calls, and a list
  // still naming the table that was taken back would make this read fail.
  EXPECT_NO_THROW(EXPECT_TRUE(data.Digests().empty()));
  EXPECT_NO_THROW(data.RestoreAll({{"202401", packed.archive, {1, ""}}}, {}, 0));
  EXPECT_EQ(Dump(target, "select v from made"), "3:a|\n");
}

TEST_F(CloudDataTest, AMissingDatabaseIsEmptyUnlessMade) {
  CompanyData absent(dir_ + "/none.db", false);
  EXPECT_FALSE(absent.exists());
  EXPECT_TRUE(absent.Entries().empty());
  EXPECT_FALSE(fs::exists(dir_ + "/none.db"));
  // The folder "sub" doesn't exist yet, so opening with create has to make the parent folder as
  // well as the file.
  CompanyData made(dir_ + "/sub/made.db", true);
  EXPECT_TRUE(made.exists());
}

}  // namespace
}  // namespace ktrx::host
