/*
 * Builds short-lived certificates with the openssl command line in a private temporary directory.
 * Each command goes through run, inside that directory with its output discarded, so files are
 * named by base name: an authority "ca" gives ca.key and ca.crt, and make_server and make_client
 * take "ca" as signer. Each make_ method returns true only when all of its commands exit with
 * status 0.
 */
#include "support/test_certificates.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Elliptic-curve keys: made in milliseconds, unlike RSA.
constexpr const char* kNewKey = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
// Days of validity for every certificate made here.
constexpr int kDays = 2;

}  // namespace

TestCertificates::TestCertificates() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvi-certs-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
  // The test server may drop root before it reads its files.
  if (!dir_.empty()) ::chmod(dir_.c_str(), 0755);
}

TestCertificates::~TestCertificates() {
  if (dir_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

bool TestCertificates::available() {
  // True when an openssl program runs and exits with status 0.
  return std::system("openssl version >/dev/null 2>&1") == 0;
}

bool TestCertificates::run(const std::string& command) const {
  if (dir_.empty()) return false;
  // Runs nothing without a directory; otherwise the shell's exit status decides.
  return std::system(("cd '" + dir_ + "' && " + command + " >/dev/null 2>&1").c_str()) == 0;
}

bool TestCertificates::make_authority(const std::string& name) {
  return run("openssl req -x509" + std::string(kNewKey) + " -keyout " + name + ".key -out " + name +
             ".crt -days " + std::to_string(kDays) + " -subj '/CN=Quorvi test " + name +
             "' -addext basicConstraints=critical,CA:TRUE" +
             " -addext keyUsage=critical,keyCertSign,cRLSign");
}

bool TestCertificates::make_server(const std::string& name, const std::string& alt_names,
                                   const std::string& signer) {
  const std::string days = " -days " + std::to_string(kDays);
  bool ok;
  // With no signer the certificate is self-signed and gets its alternative names through -addext;
  // with one, a request is signed with signer.crt and signer.key using an extension file that also
  // marks it a non-CA server certificate.
  if (signer.empty()) {
    ok = run("openssl req -x509" + std::string(kNewKey) + " -keyout " + name + ".key -out " + name +
             ".crt" + days + " -subj '/CN=" + name + "' -addext subjectAltName=" + alt_names);
  } else {
    {
      std::ofstream ext(dir_ + "/" + name + ".ext");
      ext << "subjectAltName=" << alt_names << "\nbasicConstraints=CA:FALSE\n"
          << "extendedKeyUsage=serverAuth\n";
    }
    ok = run("openssl req -new" + std::string(kNewKey) + " -keyout " + name + ".key -out " + name +
             ".csr -subj '/CN=" + name + "'") &&
         run("openssl x509 -req -in " + name + ".csr -CA " + signer + ".crt -CAkey " + signer +
             ".key -CAcreateserial -out " + name + ".crt" + days + " -extfile " + name + ".ext");
  }
  // The key file is made readable to all, so a server that has dropped root can load it.
  if (ok) ::chmod(key(name).c_str(), 0644);
  return ok;
}

bool TestCertificates::make_client(const std::string& name, const std::string& signer) {
  {
    std::ofstream ext(dir_ + "/" + name + ".ext");
    ext << "basicConstraints=CA:FALSE\nextendedKeyUsage=clientAuth\n";
  }
  // Three steps joined by &&: a later one runs only when the earlier ones succeeded.
  return run("openssl req -new" + std::string(kNewKey) + " -keyout " + name + ".key -out " + name +
             ".csr -subj '/CN=" + name + "'") &&
         run("openssl x509 -req -in " + name + ".csr -CA " + signer + ".crt -CAkey " + signer +
             ".key -CAcreateserial -out " + name + ".crt -days " + std::to_string(kDays) +
             " -extfile " + name + ".ext") &&
         run("(cat " + name + ".crt " + name + ".key > " + name + ".pem)");
}

bool TestCertificates::make_dh_params() {
  // A named group, so the parameters are written out directly rather than searched for.
  return run("openssl genpkey -genparam -algorithm DH -pkeyopt group:ffdhe2048 -out dh.pem");
}
