// The host's database service: the process-wide registry of mechanisms, the reader
// of database configuration files and opening a database file. Registered as the
// host services "DBService.svr" and "DBConnection.svr?File=<path>".
//
// A database configuration file (a sub-system's, or the product's own) is XML:
//   <DBConfig>
//     <DATABASE>
//       <Connection Name="KTRXMainCon" Type="SQLITE" Flag="false"
//                   DataSource="Data\Data.db" ConnectionString="">
//         <Param Name="PROVIDER" Value="..."/>
//       </Connection>
//     </DATABASE>
//   </DBConfig>
// Element and attribute names compare without regard to case; parameter names are
// kept upper-case.
#include <filesystem>
#include <mutex>

#include <pugixml.hpp>

#include "host/db/mechanisms.h"
#include "host/db/sqlite_db.h"
#include "host/host.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx::host {
namespace {

// The first match in document order wins. A missing attribute and an empty one both give an empty
// string, so callers cannot tell them apart.
std::string Attr(const pugi::xml_node& node, const char* name) {
  for (const pugi::xml_attribute& a : node.attributes())
    if (EqualsIgnoreCase(a.name(), name)) return a.value();
  return {};
}

// Skips text and comments. When nothing matches it returns a null node, whose own children are
// empty, so a caller may loop over the result without checking it.
pugi::xml_node Child(const pugi::xml_node& node, const char* name) {
  for (const pugi::xml_node& c : node.children())
    if (c.type() == pugi::node_element && EqualsIgnoreCase(c.name(), name)) return c;
  return {};
}

class TDBConfigReader : public Implements<ComObject, IDBConfigReader> {
 public:
  // Fills entries in document order. Both outputs are cleared first, so after a failure entries is
  // empty and error says why.
  bool Parse(const std::string& file, std::vector<DBConfigEntry>& entries, std::string& error) override {
    entries.clear();
    error.clear();
    std::error_code ec;
    // The overload with ec does not throw: a path that cannot be examined counts as a missing
    // file.
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) {
      error = "数据库配置文件不存在：" + file;
      return false;
    }
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_file(file.c_str());
    if (!r) {
      error = "数据库配置文件[" + file + "]格式错误：" + r.description();
      return false;
    }
    pugi::xml_node root = doc.document_element();
    // DATABASE may be the root itself or a direct child of a root of any name. If it is absent the
    // loop finds nothing, and the result is true with no entries.
    pugi::xml_node db = EqualsIgnoreCase(root.name(), "DATABASE") ? root : Child(root, "DATABASE");
    for (const pugi::xml_node& c : db.children()) {
      if (c.type() != pugi::node_element || !EqualsIgnoreCase(c.name(), "Connection")) continue;
      DBConfigEntry e;
      e.name = Attr(c, "Name");
      e.connectionType = Attr(c, "Type");
      e.flag = Attr(c, "Flag");
      e.dataSource = Attr(c, "DataSource");
      e.connectionText = Attr(c, "ConnectionString");
      // Names that differ only in case share one key, so the later Value wins: "Provider" followed
      // by "PROVIDER" leaves one entry.
      for (const pugi::xml_node& p : c.children())
        if (p.type() == pugi::node_element && EqualsIgnoreCase(p.name(), "Param"))
          e.params[AsciiUpper(Attr(p, "Name"))] = Attr(p, "Value");
      entries.push_back(std::move(e));
    }
    return true;
  }
};

class TDBService : public Implements<ComObject, IDBService> {
 public:
  ComPtr<IDBMechanisms2> GetMechanisms() override { return mechanisms_; }
  ComPtr<IDBConfigReader> GetConfigReader() override {
    return ComPtr<IDBConfigReader>::Adopt(new TDBConfigReader);
  }
  // The type is judged before the file name, so an Access type gets its own text even when file is
  // empty. An empty type counts as SQLite; any other unknown type is refused. Each refusal returns
  // null with the reason in error.
  ComPtr<IDBConnection> OpenDatabase(const std::string& file, const std::string& connectionType,
                                     std::string& error) override {
    error.clear();
    if (IsAccessType(connectionType)) {
      error = AccessUnavailableText(file);
      return nullptr;
    }
    if (!connectionType.empty() && !IsSqliteType(connectionType)) {
      error = "不支持的数据库连接类型：" + connectionType;
      return nullptr;
    }
    if (file.empty()) {
      error = "数据库文件名为空。";
      return nullptr;
    }
    return OpenSqliteConnection(file, error);
  }

 private:
  // Created once with the service and shared by those who ask for it, whereas GetConfigReader
  // makes a new reader each time.
  ComPtr<IDBMechanisms2> mechanisms_ = NewMechanismRegistry();
};

// Built on first use and never deleted, so it stays valid while static objects are destroyed at
// exit.
ComPtr<IDBService> Service() {
  static ComPtr<IDBService>* service = new ComPtr<IDBService>(ComPtr<IDBService>::Adopt(new TDBService));
  return *service;
}

// The value of key in an "&"- or ";"-separated query, the key without regard to case.
std::string QueryValue(const std::string& query, const std::string& key) {
  // For "File=a.db;Type=SQLITE" and key Type, the first pair ends at 9 and does not match; pos
  // becomes 10 and the second pair yields SQLITE. After the last pair pos passes the size, which
  // ends the loop.
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t end = query.find_first_of("&;", pos);
    if (end == std::string::npos) end = query.size();
    std::string pair = query.substr(pos, end - pos);
    size_t eq = pair.find('=');
    // Only the first "=" splits the pair, so a value may contain more of them. A piece without "="
    // is skipped.
    if (eq != std::string::npos && EqualsIgnoreCase(pair.substr(0, eq), key)) return pair.substr(eq + 1);
    pos = end + 1;
  }
  return {};
}

}  // namespace

void RegisterDBServices() {
  RegisterHostService("DBService.svr", [](const std::string&) -> ComPtr<IInterface> {
    return ComPtr<IInterface>(static_cast<IInterface*>(Service().get()));
  });
  RegisterHostService("DBConnection.svr", [](const std::string& query) -> ComPtr<IInterface> {
    std::string error;
    // The error text stays here: whoever asks for the service sees only a null pointer when
    // opening fails. OpenDatabase itself gives the reason.
    ComPtr<IDBConnection> con = Service()->OpenDatabase(QueryValue(query, "File"), QueryValue(query, "Type"), error);
    return ComPtr<IInterface>(static_cast<IInterface*>(con.get()));
  });
}

namespace {
// The comma expression runs the registration while the program's static objects are initialised;
// the constant exists only for that.
[[maybe_unused]] const bool kRegistered = (RegisterDBServices(), true);
}  // namespace

ComPtr<IDBService> DBService() { return Service(); }

}  // namespace ktrx::host
