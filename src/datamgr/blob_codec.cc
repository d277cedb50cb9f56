#include "datamgr/blob_codec.h"

#include <zip.h>
#include <zlib.h>

#include <memory>

namespace ktrx {

bool CompressToStream(const std::string& data, std::string& dest) {
  dest.clear();
  if (data.size() < 2 || (static_cast<unsigned char>(data[0]) == 0x78 && static_cast<unsigned char>(data[1]) == 0x9C)) {
    dest = data;
    return true;
  }
  uLongf size = compressBound(static_cast<uLong>(data.size()));
  dest.resize(size);
  int rc = compress2(reinterpret_cast<Bytef*>(dest.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                     static_cast<uLong>(data.size()), 6);
  if (rc != Z_OK) {
    dest.clear();
    return false;
  }
  dest.resize(size);
  return true;
}

namespace {

std::string ZipErrorText(zip_error_t* e) {
  std::string s = zip_error_strerror(e);
  zip_error_fini(e);
  return s;
}

}  // namespace

bool ZipText(const std::string& entry, const std::string& text, std::string& archive, std::string& error) {
  archive.clear();
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &err);
  if (!target) {
    error = ZipErrorText(&err);
    return false;
  }
  zip_source_keep(target);
  zip_t* za = zip_open_from_source(target, ZIP_TRUNCATE, &err);
  if (!za) {
    error = ZipErrorText(&err);
    zip_source_free(target);
    return false;
  }
  zip_source_t* file = zip_source_buffer(za, text.data(), text.size(), 0);
  if (!file || zip_file_add(za, entry.c_str(), file, ZIP_FL_ENC_UTF_8) < 0) {
    error = zip_strerror(za);
    if (file) zip_source_free(file);
    zip_discard(za);
    zip_source_free(target);
    return false;
  }
  if (zip_close(za) < 0) {
    error = zip_strerror(za);
    zip_discard(za);
    zip_source_free(target);
    return false;
  }
  bool ok = zip_source_open(target) == 0;
  if (ok) {
    zip_source_seek(target, 0, SEEK_END);
    zip_int64_t size = zip_source_tell(target);
    zip_source_seek(target, 0, SEEK_SET);
    archive.resize(static_cast<size_t>(size > 0 ? size : 0));
    ok = size >= 0 && zip_source_read(target, archive.data(), archive.size()) == size;
    zip_source_close(target);
  }
  if (!ok) error = "压缩数据读取失败";
  zip_source_free(target);
  return ok;
}

bool UnzipFirst(const std::string& archive, std::string& text, std::string& error) {
  text.clear();
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(archive.data(), archive.size(), 0, &err);
  if (!src) {
    error = ZipErrorText(&err);
    return false;
  }
  zip_t* za = zip_open_from_source(src, ZIP_RDONLY, &err);
  if (!za) {
    error = ZipErrorText(&err);
    zip_source_free(src);
    return false;
  }
  bool ok = false;
  zip_stat_t st;
  if (zip_get_num_entries(za, 0) > 0 && zip_stat_index(za, 0, 0, &st) == 0) {
    if (zip_file_t* f = zip_fopen_index(za, 0, 0)) {
      text.resize(static_cast<size_t>(st.size));
      ok = zip_fread(f, text.data(), st.size) == static_cast<zip_int64_t>(st.size);
      zip_fclose(f);
    }
  }
  if (!ok) error = zip_get_num_entries(za, 0) > 0 ? zip_strerror(za) : "压缩包中没有文件";
  zip_close(za);
  return ok;
}

}  // namespace ktrx
