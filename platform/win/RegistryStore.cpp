/*
 * Implements the registry calls over one JSON document kept by a StoreFile, where each root is a
 * member holding nested "keys" and "values" objects. A handle is a small number in a process-wide
 * table that maps to a root name, the stored key path and a write flag; the predefined roots
 * resolve without the table. Reads walk the loaded document. Every change goes through SaveChange,
 * which rebuilds the objects from the root down inside the store's locked update. Name lookups
 * ignore letter case and adopt the stored spelling, so a handle's path always holds the names as
 * stored.
 */
#include "platform/win/RegistryStore.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QStringDecoder>
#include <cstdlib>
#include <functional>
#include <map>
#include <vector>

#include "platform/win/StoreFile.h"

namespace win {
namespace {

// The document: { "<root name>": node }, node = { "keys": { name: node },
// "values": { name: { "type": n, "text": "...", "nul": bool } or { "type": n, "hex": "..." } } }.
StoreFile& Store() {
    static StoreFile store("registry.json");
    return store;
}

struct OpenKey {
    QString root;
    QStringList path;  // the key names as stored
    bool canWrite = false;
};

struct Handles {
    std::map<HKEY, OpenKey> open;
    // Handles start at 1 and only count up, so 0 is never valid and a closed handle is not handed
    // out again.
    HKEY next = 1;
};
Handles& Table() {
    static Handles h;
    return h;
}

QString RootName(HKEY root) {
    switch (root) {
        case HKEY_CLASSES_ROOT:
            return "HKEY_CLASSES_ROOT";
        case HKEY_CURRENT_USER:
            return "HKEY_CURRENT_USER";
        case HKEY_LOCAL_MACHINE:
            return "HKEY_LOCAL_MACHINE";
        default:
            // Any other value is not a root; Resolve then looks it up in the table.
            return {};
    }
}

// Where a handle points: a predefined root or an open key.
bool Resolve(HKEY key, OpenKey& where) {
    const QString root = RootName(key);
    if (!root.isEmpty()) {
        where = OpenKey{root, {}, true};
        return true;
    }
    auto it = Table().open.find(key);
    if (it == Table().open.end()) return false;
    where = it->second;
    return true;
}

// The existing member of obj whose name equals name without regard to case, or "".
QString FindName(const QJsonObject& obj, const QString& name) {
    // Returns the first match in the object's order. "" doubles as "not found", so a member named
    // "" is never reported and callers test for it themselves.
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) return it.key();
    return {};
}

// The key names of a "\\"-separated path below base's key.
QStringList FullPath(const OpenKey& base, const std::string& subKey) {
    QStringList parts = base.path;
    // Empty parts are dropped, so "a\\b", "\a\b" and "a\b\" all give [a, b], and "" gives the base
    // key itself.
    for (const QString& p : QString::fromStdString(subKey).split('\\'))
        if (!p.isEmpty()) parts << p;
    return parts;
}

// Walks node down the path; names are replaced by their stored spelling. False when a key
// is missing and create is false.
const QJsonObject* Walk(const QJsonObject& doc, const QString& root, QStringList& path,
                        QJsonObject& scratch) {
    // The result points at scratch and lives only as long as scratch does. A missing root reads as
    // an empty object, so an empty path always succeeds. On failure, the names before the missing
    // one are already respelled.
    scratch = doc.value(root).toObject();
    for (QString& name : path) {
        const QJsonObject keys = scratch.value("keys").toObject();
        const QString found = FindName(keys, name);
        if (found.isEmpty()) return nullptr;
        name = found;
        scratch = keys.value(found).toObject();
    }
    return &scratch;
}

// Applies change to the node at path (creating missing keys) and returns the new document.
QJsonObject Modify(QJsonObject node, QStringList& path, int depth,
                   const std::function<void(QJsonObject&)>& change) {
    // QJsonObject members are values, so each changed child is written back into its parent's
    // "keys" on the way up, level by level.
    if (depth == path.size()) {
        change(node);
        return node;
    }
    QJsonObject keys = node.value("keys").toObject();
    QString name = FindName(keys, path[depth]);
    // A missing key is created with the caller's spelling; either way the path then holds the
    // stored name, which OpenKeyAt keeps in the new handle.
    if (name.isEmpty()) name = path[depth];
    path[depth] = name;
    keys[name] = Modify(keys.value(name).toObject(), path, depth + 1, change);
    node["keys"] = keys;
    return node;
}

bool SaveChange(const QString& root, QStringList& path,
                const std::function<void(QJsonObject&)>& change) {
    // Update rereads the file under the lock, so the change is applied to the latest document;
    // false when the write is refused.
    return Store().Update(
        [&](QJsonObject& doc) { doc[root] = Modify(doc.value(root).toObject(), path, 0, change); });
}

QJsonObject EncodeData(uint32_t type, const std::string& data) {
    QJsonObject v;
    v["type"] = static_cast<qint64>(type);
    // One trailing NUL is stored as a flag: "abc\0" becomes text "abc" with nul true.
    const bool nul = !data.empty() && data.back() == '\0';
    const std::string body = nul ? data.substr(0, data.size() - 1) : data;
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(QByteArray::fromStdString(body));
    // Data that is not valid UTF-8, or that holds a NUL before its end (such as "a\0b"), is kept
    // whole as hex, trailing NUL included.
    if (!utf8.hasError() && body.find('\0') == std::string::npos) {
        v["text"] = text;
        v["nul"] = nul;
    } else {
        v["hex"] = QString::fromLatin1(QByteArray::fromStdString(data).toHex());
    }
    return v;
}

std::string DecodeData(const QJsonObject& v) {
    // "hex" wins over "text"; missing members decode to an empty string.
    if (v.contains("hex"))
        return QByteArray::fromHex(v.value("hex").toString().toLatin1()).toStdString();
    std::string data = v.value("text").toString().toStdString();
    if (v.value("nul").toBool()) data.push_back('\0');
    return data;
}

// Opens the key at subKey below root, creating what is missing when create is set.
long OpenKeyAt(HKEY root, const std::string& subKey, uint32_t access, HKEY* result, bool create) {
    // *result is cleared first, so every later failure leaves 0 in it.
    if (!result) return ERROR_INVALID_PARAMETER;
    *result = 0;
    OpenKey base;
    if (!Resolve(root, base)) return ERROR_INVALID_HANDLE;
    QStringList path = FullPath(base, subKey);
    QJsonObject scratch;
    if (!Walk(Store().Load(), base.root, path, scratch)) {
        if (!create) return ERROR_FILE_NOT_FOUND;
        // An empty change makes Modify create only the missing keys along the path.
        if (!SaveChange(base.root, path, [](QJsonObject&) {})) return ERROR_WRITE_FAULT;
    }
    const HKEY h = Table().next++;
    // KEY_WRITE and KEY_ALL_ACCESS include KEY_SET_VALUE, KEY_READ does not: a key opened for
    // reading refuses RegSetValueEx.
    Table().open[h] = OpenKey{base.root, path, (access & KEY_SET_VALUE) != 0};
    *result = h;
    return ERROR_SUCCESS;
}

}  // namespace

long RegOpenKeyEx(HKEY root, const std::string& subKey, uint32_t access, HKEY* result) {
    return OpenKeyAt(root, subKey, access, result, false);
}

long RegCreateKeyEx(HKEY root, const std::string& subKey, uint32_t access, HKEY* result) {
    return OpenKeyAt(root, subKey, access, result, true);
}

long RegCloseKey(HKEY key) {
    // Roots are not in the table; closing one always succeeds.
    if (!RootName(key).isEmpty()) return ERROR_SUCCESS;
    return Table().open.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

void RegCloseAllKeys() {
    // The handle counter keeps counting; only the table empties.
    Table().open.clear();
}

long RegQueryValueEx(HKEY key, const std::string& valueName, uint32_t* type, std::string* data,
                     uint32_t* dataSize) {
    OpenKey where;
    if (!Resolve(key, where)) return ERROR_INVALID_HANDLE;
    QJsonObject scratch;
    const QJsonObject* node = Walk(Store().Load(), where.root, where.path, scratch);
    // The key was deleted after it was opened, for instance by RegDeleteTree.
    if (!node) return ERROR_KEY_DELETED;
    const QJsonObject values = node->value("values").toObject();
    const QString name = FindName(values, QString::fromStdString(valueName));
    // Because "" also means "not found", the default value needs the contains test.
    if (name.isEmpty() && !(valueName.empty() && values.contains(""))) return ERROR_FILE_NOT_FOUND;
    const QJsonObject v = values.value(name).toObject();
    const std::string bytes = DecodeData(v);
    // A value without "type" reads as 0 (REG_NONE); type is filled even when ERROR_MORE_DATA
    // follows.
    if (type) *type = static_cast<uint32_t>(v.value("type").toInteger());
    if (data) data->clear();
    if (dataSize) {
        // Without dataSize there is no limit. A 3-byte buffer for "abc\0" gives ERROR_MORE_DATA,
        // *dataSize 4 and data empty.
        if (bytes.size() > *dataSize) {
            *dataSize = static_cast<uint32_t>(bytes.size());
            return ERROR_MORE_DATA;
        }
        *dataSize = static_cast<uint32_t>(bytes.size());
    }
    if (data) *data = bytes;
    return ERROR_SUCCESS;
}

long RegSetValueEx(HKEY key, const std::string& valueName, uint32_t type, const std::string& data) {
    OpenKey where;
    if (!Resolve(key, where)) return ERROR_INVALID_HANDLE;
    // This is refused before the store is read.
    if (!where.canWrite) return ERROR_ACCESS_DENIED;
    QJsonObject scratch;
    // Without this check, SaveChange would quietly recreate a key that was deleted after this
    // handle was opened.
    if (!Walk(Store().Load(), where.root, where.path, scratch)) return ERROR_KEY_DELETED;
    const QString wanted = QString::fromStdString(valueName);
    const bool saved = SaveChange(where.root, where.path, [&](QJsonObject& node) {
        QJsonObject values = node.value("values").toObject();
        QString name = FindName(values, wanted);
        // An existing value keeps its spelling and has its type and data replaced.
        if (name.isEmpty()) name = wanted;
        values[name] = EncodeData(type, data);
        node["values"] = values;
    });
    return saved ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

long RegDeleteTree(HKEY root, const std::string& subKey) {
    OpenKey base;
    if (!Resolve(root, base)) return ERROR_INVALID_HANDLE;
    QStringList path = FullPath(base, subKey);
    // An empty path is a root itself: the root handle, or one opened at a root with no names in
    // subKey.
    if (path.isEmpty()) return ERROR_ACCESS_DENIED;
    QJsonObject scratch;
    if (!Walk(Store().Load(), base.root, path, scratch)) return ERROR_FILE_NOT_FOUND;
    // Walk has respelled the path as stored, so the case-sensitive remove finds the leaf. Handles
    // still open below it then get ERROR_KEY_DELETED.
    const QString leaf = path.takeLast();
    const bool saved = SaveChange(base.root, path, [&](QJsonObject& node) {
        QJsonObject keys = node.value("keys").toObject();
        keys.remove(leaf);
        node["keys"] = keys;
    });
    return saved ? ERROR_SUCCESS : ERROR_WRITE_FAULT;
}

long RegSetString(HKEY root, const std::string& subKey, const std::string& valueName,
                  const std::string& value, uint32_t type) {
    HKEY key = 0;
    // KEY_WRITE carries KEY_SET_VALUE, so the write below is allowed.
    long rc = RegCreateKeyEx(root, subKey, KEY_WRITE, &key);
    if (rc != ERROR_SUCCESS) return rc;
    // "x" is written as "x\0", which is stored as text "x" with nul true.
    rc = RegSetValueEx(key, valueName, type, value + std::string(1, '\0'));
    // The handle is closed whether the write succeeded or not.
    RegCloseKey(key);
    return rc;
}

std::string ExpandEnvironmentStrings(const std::string& text) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        const size_t open = text.find('%', i);
        if (open == std::string::npos) break;
        const size_t close = text.find('%', open + 1);
        // A "%" without a partner stays, along with the rest of the text, through the final
        // append.
        if (close == std::string::npos) break;
        out.append(text, i, open - i);
        const std::string name = text.substr(open + 1, close - open - 1);
        // "%%" gives an empty name, which counts as no variable.
        const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
        if (value) {
            out.append(value);
            i = close + 1;
        } else {
            // Not a variable: keep the first "%" and look again from the second one.
            out.append(text, open, close - open);
            // "50%%PATH%": the first pair names nothing, so "50%" is kept and the scan restarts at
            // the second "%", which then pairs with the last one to expand PATH.
            i = close;
        }
    }
    // Copies what follows the last replacement or the unmatched "%".
    out.append(text, i, std::string::npos);
    return out;
}

}  // namespace win
