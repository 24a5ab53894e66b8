#pragma once
// Values left to each installation (hosts, accounts, passwords, salts, folders, locale formats),
// read from "implantacao.ini" beside the executable or from the file named by the environment
// variable IMPLANTACAO_INI. Every key has a safe default; the README lists them. Secrets held
// here are never written to a log.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

struct DeploymentSettings {
  struct Produto {
    std::filesystem::path Pasta = "/opt/CORVATEC/Quelora";
  } produto;

  struct Firebird {
    std::string Servidor = "127.0.0.1";  // "host" or "host/port"; empty = embedded
    std::string Banco;                   // empty = the product folder's DADOS/DADOS.FDB
    std::string Usuario = "SYSDBA";
    std::string Senha = "masterkey";
    // The client library, loaded when the first connection opens; empty = the system's.
    std::string BibliotecaCliente;
    // The most one safety backup may take on the server; past it the run fails.
    std::int32_t TempoBackupMs = 10800000;
  } firebird;

  struct FtpBackup {
    std::string Host;
    std::int32_t Porta = 21;
    std::string Usuario;
    std::string Senha;
    std::string Dominio;
    std::int32_t TempoConexaoMs = 30000;
  } ftpBackup;

  struct FtpGestor {
    std::string Host;
    std::int32_t Porta = 21;
    std::string Usuario;
    std::string Senha;
    std::int32_t TempoConexaoMs = 1200000;
  } ftpGestor;

  struct Gestor {
    std::string URL;
  } gestor;

  struct Atualizacao {
    std::string URL;
  } atualizacao;

  struct PostgreSQL {
    std::filesystem::path PastaBin = "/usr/lib/postgresql/15/bin";
    std::string Host = "localhost";
    std::int32_t Porta = 5432;
    std::string Usuario = "postgres";
    std::string Senha;
    std::string Banco = "VELMORANTE";
    // The most the configured job's dump may take; past it the dump is ended and the run fails.
    std::int32_t TempoDumpMs = 10800000;
  } postgresql;

  struct Dominios {
    std::string Delivery;
    std::string Gerente;
  } dominios;

  struct Segredos {
    std::string SaltToken;
  } segredos;

  struct Http {
    std::int32_t TempoConexaoMs = 30000;
    // A PEM file of certificates trusted besides the system's (an inspecting proxy, a
    // self-signed stand-in); empty = the system's only.
    std::filesystem::path CertificadosCA;
  } http;

  // The outside services. An empty address switches its service off.
  struct IFood {
    std::string URL;  // base of every Merchant API path, the token path included
    std::string ClientId;
    std::string ClientSecret;
    std::string ClientIdHomologacao;  // used while "Homologação.txt" is in the working directory
    std::string ClientSecretHomologacao;
  } ifood;

  // iFood's older POS API, for a store that still takes its orders there: its service runs
  // instead of the Merchant API's while Ativo is on.
  struct IFoodPOS {
    bool Ativo = false;
    std::string URL;           // empty = IFood/URL
    std::string ClientId;      // empty = IFood's pair
    std::string ClientSecret;
  } ifoodPos;

  struct Site {
    std::string URL;          // empty = "https://" + Dominios/Gerente + "/gerente1"
    std::string URLDespacho;  // empty = derived from Dominios/Delivery
  } site;

  struct Retaguarda {
    std::string Host;
  } retaguarda;

  struct BPO {
    std::string URL;  // scheme, host and port of the bookkeeping service
    std::string Senha;
    std::string Cliente;
  } bpo;

  struct Dashboard {
    std::string URLVendas;  // empty = derived from Dominios/Delivery
    std::string URLTotais;  // empty = derived from Dominios/Delivery
    std::string TokenTotais;
  } dashboard;

  struct Cep {
    std::string URL;  // a ViaCEP-compatible postal-code service
    std::int32_t TempoLimiteMs = 10000;  // connect and answer time-out of one lookup
  } cep;

  // Section Servicos: a service's interval in seconds, by the service's key ("IFood", "Site"...);
  // 0 switches its timer off. A missing key keeps the service's own default.
  struct Servicos {
    std::map<std::string, std::int32_t> Intervalos;
    [[nodiscard]] std::int32_t Intervalo(const std::string& key, std::int32_t fallback) const;
  } servicos;

  struct Sistema {
    std::filesystem::path PastaAutostart = "/etc/xdg/autostart";
    std::filesystem::path OrigemAtalho;  // empty = the Backup.desktop beside the executable
    std::string FormatoData = "dd/mm/yyyy";
    std::string SeparadorDecimal = ",";
    // At the end of the program, how long running jobs have to stop at a safe point before they
    // are abandoned (their next run recovers what they leave).
    std::int32_t TempoEncerramentoMs = 60000;
  } sistema;

  // The database file: Firebird/Banco, or the product folder's DADOS/DADOS.FDB.
  [[nodiscard]] std::string DatabasePath() const;
  // The product's backup folder (product folder + BACKUP).
  [[nodiscard]] std::filesystem::path BackupFolder() const;

  // Reads a file; missing keys (or a missing file) keep the defaults above.
  static DeploymentSettings Load(const std::filesystem::path& file);
  // The file the process uses: $IMPLANTACAO_INI, or implantacao.ini beside the executable.
  static std::filesystem::path DefaultFile();
};

// The process-wide settings, loaded from DefaultFile() on first use.
const DeploymentSettings& Deployment();
// Replaces the process-wide settings (tests, and a reload after the file changed).
void SetDeployment(const DeploymentSettings& settings);
