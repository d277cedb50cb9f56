// The host's database library: connections, commands, data sets, the registry of
// database mechanisms (named, configured connections) and the reader of a
// sub-system's database configuration. The host implements it over SQLite files;
// Access databases ("ADO"/"MSACCESS") answer a clear error when opened.
//
// Values travel as bound parameters, never inside statement text.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "ktrx/com.h"

namespace ktrx {

struct DBBlob {
  std::string bytes;
};
// NULL, integer, real, text (UTF-8) or blob.
using DBValue = std::variant<std::monostate, int64_t, double, std::string, DBBlob>;
// A bound parameter: a name (":name" style in the statement, given here without the
// colon) or, with an empty name, the next positional place ("?") in order.
struct DBParam {
  std::string name;
  DBValue value;
};
using DBParams = std::vector<DBParam>;

// The rows a query answered, with a cursor. Field names compare without regard to
// case; a missing field or NULL reads as empty text, 0 or an empty blob.
struct IDBDataSet : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{8D1F6A20-3C4B-4E57-9A61-2B7C0D9E4F13}");

  virtual int32_t RecordCount() = 0;
  virtual bool Eof() = 0;
  virtual void First() = 0;
  virtual void Next() = 0;
  virtual int32_t FieldCount() = 0;
  virtual std::string FieldName(int32_t index) = 0;
  virtual bool HasField(const std::string& name) = 0;
  virtual bool IsNull(const std::string& name) = 0;
  virtual std::string AsString(const std::string& name) = 0;
  virtual int64_t AsInteger(const std::string& name) = 0;
  virtual double AsFloat(const std::string& name) = 0;
  virtual std::string AsBlob(const std::string& name) = 0;
  virtual DBValue Value(const std::string& name) = 0;
  // AsString into value, reusing its buffer (readers of many rows).
  virtual void ReadString(const std::string& name, std::string& value) = 0;
  // The same by field position (FieldName order), for readers of many rows that
  // look each name up once.
  virtual void ReadStringAt(int32_t index, std::string& value) = 0;

 protected:
  ~IDBDataSet() = default;
};

// The parameter list of a command.
struct IDBParameters : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{5E2A9C41-7B3D-4F08-8C16-A94D2E7B0C35}");

  virtual void Clear() = 0;
  virtual int32_t Count() = 0;
  virtual void SetValue(const std::string& name, const DBValue& value) = 0;
  // A binary parameter by name from a byte buffer and its length.
  virtual void SetBlob(const std::string& name, const void* data, size_t length) = 0;
  // The next positional parameter.
  virtual void Add(const DBValue& value) = 0;

 protected:
  ~IDBParameters() = default;
};

struct IDBCommand : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{B4C7E812-0D5A-4B9E-93F2-6A1E8C3D7F20}");

  virtual ComPtr<IDBParameters> GetParameters() = 0;
  virtual void SetSQL(const std::string& sql) = 0;
  // Runs the statement (one statement) with its parameters; false with the
  // connection's last error set.
  virtual bool Execute() = 0;
  virtual int64_t RowsAffected() = 0;

 protected:
  ~IDBCommand() = default;
};

// A connection to one database file. Threads share the object but not its
// database state:
// - Each calling thread works on a connection of its own to the file (made on its
//   first call), in WAL mode, so a transaction on one thread never blocks another
//   thread's reads: they see what was committed before it.
// - Transactions, the last error and settings a statement changes for the
//   connection (PRAGMA, ATTACH) belong to the calling thread.
// - A writer (BeginTrans, or a statement that writes outside a transaction) waits
//   for another thread's or process's write transaction at most the busy time-out,
//   then fails with the database library's message in GetLastError.
// - A thread that ends with a transaction open has it rolled back and its
//   connection closed.
// - Freeing the object (its last reference) rolls back every thread's open
//   transaction and closes every thread's connection; it is safe while another
//   thread's transaction is open.
struct IDBConnection : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{3E52DEE6-910E-467E-883C-BEAB1AEC56DC}");

  // The text of the last database error of the calling thread.
  virtual void GetLastError(std::string& text) = 0;
  virtual bool CreateCommand(bool reserved, ComPtr<IDBCommand>& command) = 0;
  // Opens a query without parameters.
  virtual bool OpenQuery(const std::string& sql, ComPtr<IDBDataSet>& data) = 0;
  virtual bool OpenQueryParams(const std::string& sql, const DBParams& params, ComPtr<IDBDataSet>& data) = 0;
  // As OpenQueryParams, but only for a single statement that does not write.
  virtual bool OpenReadOnlyQuery(const std::string& sql, const DBParams& params, ComPtr<IDBDataSet>& data) = 0;
  // Runs one statement that answers no rows.
  virtual bool ExecSQL(const std::string& sql, const DBParams& params) = 0;
  // Runs a script of several statements (schema groups); no parameters.
  virtual bool ExecScript(const std::string& sql) = 0;
  // The calling thread's transaction. Transactions nest by count: only the
  // outermost begin/commit reach the file. Begin waits at most the busy time-out
  // for another writer, then fails.
  virtual bool BeginTrans() = 0;
  virtual bool CommitTrans() = 0;
  virtual bool RollbackTrans() = 0;
  // True while the calling thread has a transaction open.
  virtual bool InTransaction() = 0;
  // The database's own settings store ("VERSION", "VersionHistory", ...).
  virtual bool ReadSetting(const std::string& name, std::string& value) = 0;
  virtual bool WriteSetting(const std::string& name, const std::string& value) = 0;
  virtual std::string DatabaseFile() = 0;

 protected:
  ~IDBConnection() = default;
};

// A named, configured connection of the registry.
struct IDBMechanism : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{71E3B0C9-4A2D-4C85-B6F1-0E9D3A5C8B27}");

  virtual std::string GetName() = 0;
  virtual void SetName(const std::string& name) = 0;
  // "<appcode>_<nsrsbh>" for company connections.
  virtual std::string GetGroup() = 0;
  virtual void SetGroup(const std::string& group) = 0;
  // "SQLITE", "ADO", "MSACCESS", ...
  virtual std::string GetConnectionType() = 0;
  virtual void SetConnectionType(const std::string& type) = 0;
  virtual std::string GetDatabaseFile() = 0;
  virtual void SetDatabaseFile(const std::string& file) = 0;
  virtual std::string GetConnectionText() = 0;
  virtual void SetConnectionText(const std::string& text) = 0;
  virtual std::string GetUserName() = 0;
  virtual void SetUserName(const std::string& name) = 0;
  virtual void SetPassword(const std::string& password) = 0;
  virtual std::string GetSubSystemPath() = 0;
  virtual void SetSubSystemPath(const std::string& path) = 0;
  virtual bool GetFlag() = 0;
  virtual void SetFlag(bool flag) = 0;
  // Further settings of the configuration entry.
  virtual std::string GetSetting(const std::string& key) = 0;
  virtual void SetSetting(const std::string& key, const std::string& value) = 0;

  virtual bool IsConnected() = 0;
  // Opens the database file; false with the reason in GetLastError.
  virtual bool Connect() = 0;
  virtual void Disconnect() = 0;
  virtual void GetLastError(std::string& text) = 0;
  // The open connection (connecting first when needed); nil when it cannot open.
  virtual ComPtr<IDBConnection> GetConnection() = 0;

 protected:
  ~IDBMechanism() = default;
};

// A list of mechanisms (a company's connections).
struct IDBMechanismList : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{C93A5E17-2F8B-4D60-A7C4-5B1E0D8F3A96}");

  virtual int32_t Count() = 0;
  virtual ComPtr<IDBMechanism> Item(int32_t index) = 0;
  virtual void Add(IDBMechanism* mechanism) = 0;
  virtual void Clear() = 0;

 protected:
  ~IDBMechanismList() = default;
};

// The host's registry of mechanisms.
struct IDBMechanisms : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{2A6D9F03-8E1C-4B75-9D2A-C7F05B3E1A84}");

  virtual int32_t Count() = 0;
  virtual ComPtr<IDBMechanism> Item(int32_t index) = 0;
  // By name, without regard to case; nil when absent.
  virtual ComPtr<IDBMechanism> Find(const std::string& name) = 0;
  // Adds (or replaces) a mechanism under a name.
  virtual void Add(const std::string& name, IDBMechanism* mechanism) = 0;
  virtual void Remove(const std::string& name) = 0;

 protected:
  ~IDBMechanisms() = default;
};

// The newer registry interface: mechanisms by type and by group.
struct IDBMechanisms2 : IDBMechanisms {
  using Parent = IDBMechanisms;
  static constexpr Guid kIID = Guid::Parse("{A03716B6-4CD4-412A-8F0A-7277F0F8538B}");

  // A new, unregistered mechanism of a connection type; nil when the type is not supported.
  virtual ComPtr<IDBMechanism> NewMechanism(const std::string& connectionType) = 0;
  // A new empty list.
  virtual ComPtr<IDBMechanismList> NewMechanismList() = 0;
  // Adds to list every mechanism of the group (case-insensitive); false when the
  // registry has no such group.
  virtual bool GetGroupMechanisms(const std::string& group, IDBMechanismList* list) = 0;

 protected:
  ~IDBMechanisms2() = default;
};

// One database entry of a sub-system's database configuration file.
struct DBConfigEntry {
  std::string name;            // connection name
  std::string connectionType;  // "SQLITE", "ADO", ...
  std::string flag;            // "true"/"false"
  std::string dataSource;      // data-source path (may hold %TEMP% and the like)
  std::string connectionText;
  std::map<std::string, std::string> params;  // further settings (upper-case keys)
};

// The reader of a sub-system's database configuration file.
struct IDBConfigReader : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{E6B41D28-93A7-4F1C-8B05-D2C9E7A3F164}");

  // False with a reason when the file cannot be read or parsed.
  virtual bool Parse(const std::string& file, std::vector<DBConfigEntry>& entries, std::string& error) = 0;

 protected:
  ~IDBConfigReader() = default;
};

// Opens a business database file as a connection (the host's database library
// entry point): "svrlib://servicelib/DBConnection.svr?File=<path>" gives one too.
struct IDBService : IInterface {
  using Parent = IInterface;
  static constexpr Guid kIID = Guid::Parse("{47F0C2B9-1D6E-4A83-95B7-3E8A0F6D2C51}");

  // The process-wide registry of mechanisms.
  virtual ComPtr<IDBMechanisms2> GetMechanisms() = 0;
  virtual ComPtr<IDBConfigReader> GetConfigReader() = 0;
  // A connection to a database file (created when missing for SQLite).
  virtual ComPtr<IDBConnection> OpenDatabase(const std::string& file, const std::string& connectionType,
                                             std::string& error) = 0;

 protected:
  ~IDBService() = default;
};

}  // namespace ktrx
