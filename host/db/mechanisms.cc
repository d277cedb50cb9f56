/*
 * Keeps named connection settings in memory and opens a SQLite connection for them when first
 * asked. A registry maps names to mechanisms without regard to case, makes new ones by connection
 * type, and gathers those of one group into a list. Each object guards its fields with its own
 * mutex. The registry reads a mechanism's group while holding its own lock, so the order is
 * registry first, then mechanism; a mechanism must not call back into the registry while locked.
 */
#include "host/db/mechanisms.h"

#include <map>
#include <mutex>
#include <vector>

#include "host/db/sqlite_db.h"
#include "util/encoding.h"
#include "util/strings.h"

namespace ktrx::host {
namespace {

// The settings are read when Connect opens the file. Changing the file or type of a connected
// mechanism leaves its open connection as it is, until Disconnect and a new Connect.
class TDBMechanism : public Implements<ComObject, IDBMechanism> {
 public:
  explicit TDBMechanism(std::string type) : type_(std::move(type)) {}

  std::string GetName() override { return Get(name_); }
  void SetName(const std::string& name) override { Set(name_, name); }
  std::string GetGroup() override { return Get(group_); }
  void SetGroup(const std::string& group) override { Set(group_, group); }
  std::string GetConnectionType() override { return Get(type_); }
  void SetConnectionType(const std::string& type) override { Set(type_, type); }
  std::string GetDatabaseFile() override { return Get(file_); }
  void SetDatabaseFile(const std::string& file) override { Set(file_, file); }
  std::string GetConnectionText() override { return Get(text_); }
  void SetConnectionText(const std::string& text) override { Set(text_, text); }
  std::string GetUserName() override { return Get(user_); }
  void SetUserName(const std::string& name) override { Set(user_, name); }
  void SetPassword(const std::string& password) override { Set(password_, password); }
  std::string GetSubSystemPath() override { return Get(path_); }
  void SetSubSystemPath(const std::string& path) override { Set(path_, path); }
  bool GetFlag() override {
    std::lock_guard lock(mu_);
    return flag_;
  }
  void SetFlag(bool flag) override {
    std::lock_guard lock(mu_);
    flag_ = flag;
  }
  std::string GetSetting(const std::string& key) override {
    std::lock_guard lock(mu_);
    // Keys are upper-cased here and in SetSetting, so "Path" and "PATH" are one entry. An unknown
    // key reads as an empty string.
    auto it = settings_.find(AsciiUpper(key));
    return it == settings_.end() ? std::string() : it->second;
  }
  void SetSetting(const std::string& key, const std::string& value) override {
    std::lock_guard lock(mu_);
    settings_[AsciiUpper(key)] = value;
  }

  bool IsConnected() override {
    std::lock_guard lock(mu_);
    return con_ != nullptr;
  }

  bool Connect() override {
    // Held during the whole open, so two threads cannot both create a connection. The getters of
    // this mechanism wait in the meantime.
    std::lock_guard lock(mu_);
    error_.clear();
    if (con_) return true;
    // Comes before the check for an empty file, so an Access mechanism gives the Access text
    // whatever else is set.
    if (IsAccessType(type_)) {
      error_ = AccessUnavailableText(file_);
      return false;
    }
    if (!IsSqliteType(type_)) {
      error_ = "不支持的数据库连接类型：" + type_;
      return false;
    }
    // SQLite would take an empty name as a request for a temporary database, and the data would be
    // lost on closing.
    if (file_.empty()) {
      error_ = "数据库连接[" + name_ + "]没有设置数据库文件。";
      return false;
    }
    con_ = OpenSqliteConnection(file_, error_);
    return con_ != nullptr;
  }

  void Disconnect() override {
    // Declared before the lock and so destroyed after it: if this was the last reference, the
    // connection closes with the mutex already released.
    ComPtr<IDBConnection> drop;
    std::lock_guard lock(mu_);
    drop = std::move(con_);
  }

  void GetLastError(std::string& text) override {
    std::lock_guard lock(mu_);
    text = error_;
  }

  ComPtr<IDBConnection> GetConnection() override {
    // Connect takes the mutex itself and std::mutex is not recursive, so the lock below can be
    // taken only after it returns.
    if (!Connect()) return nullptr;
    std::lock_guard lock(mu_);
    return con_;
  }

 private:
  // The parameter is a reference, so the field is not read until the lock is held; the copy is
  // made under it.
  std::string Get(const std::string& field) {
    std::lock_guard lock(mu_);
    return field;
  }
  void Set(std::string& field, const std::string& value) {
    std::lock_guard lock(mu_);
    field = value;
  }

  std::mutex mu_;
  std::string name_, group_, type_, file_, text_, user_, password_, path_, error_;
  bool flag_ = false;
  std::map<std::string, std::string> settings_;
  ComPtr<IDBConnection> con_;
};

class TDBMechanismList : public Implements<ComObject, IDBMechanismList> {
 public:
  int32_t Count() override {
    std::lock_guard lock(mu_);
    return static_cast<int32_t>(items_.size());
  }
  ComPtr<IDBMechanism> Item(int32_t index) override {
    std::lock_guard lock(mu_);
    if (index < 0 || index >= static_cast<int32_t>(items_.size())) return nullptr;
    return items_[static_cast<size_t>(index)];
  }
  void Add(IDBMechanism* mechanism) override {
    if (!mechanism) return;
    std::lock_guard lock(mu_);
    // Kept in order of arrival and not checked for duplicates: a mechanism added twice is counted
    // twice.
    items_.emplace_back(mechanism);
  }
  void Clear() override {
    std::lock_guard lock(mu_);
    items_.clear();
  }

 private:
  std::mutex mu_;
  std::vector<ComPtr<IDBMechanism>> items_;
};

class TDBMechanisms : public Implements<ComObject, IDBMechanisms2> {
 public:
  int32_t Count() override {
    std::lock_guard lock(mu_);
    return static_cast<int32_t>(items_.size());
  }
  ComPtr<IDBMechanism> Item(int32_t index) override {
    std::lock_guard lock(mu_);
    if (index < 0 || index >= static_cast<int32_t>(items_.size())) return nullptr;
    return items_[static_cast<size_t>(index)].second;
  }
  ComPtr<IDBMechanism> Find(const std::string& name) override {
    std::lock_guard lock(mu_);
    for (auto& [n, m] : items_)
      if (EqualsIgnoreCase(n, name)) return m;
    return nullptr;
  }
  // Adding a name that exists replaces the mechanism in place, so indexes do not move. After
  // "Main_123" and then "MAIN_123" there is one entry; its key keeps the first spelling, while the
  // new mechanism reports the second.
  void Add(const std::string& name, IDBMechanism* mechanism) override {
    if (!mechanism || name.empty()) return;
    mechanism->SetName(name);
    std::lock_guard lock(mu_);
    for (auto& [n, m] : items_)
      if (EqualsIgnoreCase(n, name)) {
        m = ComPtr<IDBMechanism>(mechanism);
        return;
      }
    items_.emplace_back(name, ComPtr<IDBMechanism>(mechanism));
  }
  void Remove(const std::string& name) override {
    // Released after the lock, as in Disconnect, since dropping the last reference may close a
    // database. Later entries move down by one index.
    ComPtr<IDBMechanism> drop;
    std::lock_guard lock(mu_);
    for (auto it = items_.begin(); it != items_.end(); ++it)
      if (EqualsIgnoreCase(it->first, name)) {
        drop = std::move(it->second);
        items_.erase(it);
        return;
      }
  }
  ComPtr<IDBMechanism> NewMechanism(const std::string& connectionType) override {
    if (!IsSqliteType(connectionType) && !IsAccessType(connectionType)) return nullptr;
    // The type is stored in capitals, so "sqlite3" is reported as "SQLITE3". Types outside the two
    // known families have been answered with null above.
    return ComPtr<IDBMechanism>::Adopt(new TDBMechanism(AsciiUpper(connectionType)));
  }
  ComPtr<IDBMechanismList> NewMechanismList() override {
    return ComPtr<IDBMechanismList>::Adopt(new TDBMechanismList);
  }
  bool GetGroupMechanisms(const std::string& group, IDBMechanismList* list) override {
    // Matches are collected under the lock and handed over after it, so the caller's list is not
    // called with the registry locked. They are appended to what the list already holds; a null
    // list just asks whether the group has any mechanism.
    std::vector<ComPtr<IDBMechanism>> found;
    {
      std::lock_guard lock(mu_);
      for (auto& [n, m] : items_)
        if (EqualsIgnoreCase(m->GetGroup(), group)) found.push_back(m);
    }
    if (list)
      for (auto& m : found) list->Add(m.get());
    return !found.empty();
  }

 private:
  std::mutex mu_;
  std::vector<std::pair<std::string, ComPtr<IDBMechanism>>> items_;
};

}  // namespace

bool IsSqliteType(const std::string& type) { return EqualsIgnoreCase(type, "SQLITE") || EqualsIgnoreCase(type, "SQLITE3"); }
bool IsAccessType(const std::string& type) { return EqualsIgnoreCase(type, "ADO") || EqualsIgnoreCase(type, "MSACCESS"); }

std::string AccessUnavailableText(const std::string& file) {
  return "Access数据库在本系统中不可用，无法打开：" + file;
}

ComPtr<IDBMechanisms2> NewMechanismRegistry() { return ComPtr<IDBMechanisms2>::Adopt(new TDBMechanisms); }

}  // namespace ktrx::host
