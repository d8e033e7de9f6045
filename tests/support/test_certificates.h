// Certificates for TLS tests, made at test time with the openssl command in a
// directory of their own: test authorities, server certificates signed by
// one of them or by themselves, client certificates, and Diffie-Hellman
// parameters for the server.
#pragma once

#include <string>

class TestCertificates {
 public:
  TestCertificates();
  ~TestCertificates();
  TestCertificates(const TestCertificates&) = delete;
  TestCertificates& operator=(const TestCertificates&) = delete;

  static bool available();  // the openssl command is installed

  // <name>.crt and <name>.key: an authority that can sign server certificates.
  bool make_authority(const std::string& name);
  // <name>.crt and <name>.key for the subject alternative names `alt_names`
  // ("IP:127.0.0.1,DNS:localhost"), signed by the authority `signer`, or by
  // itself when signer is empty.
  bool make_server(const std::string& name, const std::string& alt_names,
                   const std::string& signer);
  // <name>.crt, <name>.key and <name>.pem (the certificate followed by its
  // key, as a client offers them) for a client whose subject is
  // "CN=<name>", signed by the authority `signer`.
  bool make_client(const std::string& name, const std::string& signer);
  // dh.pem, a standard group (generating one would take seconds).
  bool make_dh_params();

  std::string cert(const std::string& name) const { return dir_ + "/" + name + ".crt"; }
  std::string key(const std::string& name) const { return dir_ + "/" + name + ".key"; }
  std::string pem(const std::string& name) const { return dir_ + "/" + name + ".pem"; }
  std::string dh_file() const { return dir_ + "/dh.pem"; }
  const std::string& dir() const { return dir_; }
  // Runs a shell command in the directory, its output discarded (so a
  // redirection of its own needs parentheses); true when it succeeded.
  bool run(const std::string& command) const;

 private:
  std::string dir_;
};
