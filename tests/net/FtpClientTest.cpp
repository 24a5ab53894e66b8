/*
 * Exercises FtpClient against harness::FtpServer instances rooted in a scratch folder, checking
 * results through the files each server root holds afterwards. A client is built from Settings
 * (host, port, user, password, time-outs, optional stop token) and connected before any directory,
 * listing, store or delete call. The tests pin down that Store replaces rather than appends and
 * that relative paths resolve from the login folder. They also require the host string to be
 * checked before connecting, and failures to throw std::runtime_error without the password text
 * while the session stays usable. An interrupted StoreWhole must leave the server's earlier copy
 * unchanged.
 */
#include "net/FtpClient.h"

#include <gtest/gtest.h>

#include <stop_token>

#include "harness/FtpServer.h"
#include "harness/Harness.h"

namespace fs = std::filesystem;

namespace {

class FtpClientTest : public ::testing::Test {
 protected:
  harness::ScratchDir scratch;
  // Built on the scratch folder's path; tests needing another server mode stop this one and start
  // their own.
  harness::FtpServer ftp{scratch.Path()};

  // The password is a parameter so one test can pass a wrong one; the port is this fixture's
  // server, which tests with their own server overwrite.
  FtpClient::Settings Settings(const std::string& password) const {
    FtpClient::Settings s;
    s.Host = "127.0.0.1";
    s.Port = ftp.Port();
    s.User = ftp.User();
    s.Password = password;
    s.ConnectTimeout = std::chrono::seconds(5);
    s.StallTimeout = std::chrono::seconds(10);
    return s;
  }
};

TEST_F(FtpClientTest, MakesEntersListsStoresAndDeletes) {
  FtpClient client(Settings(ftp.Password()));
  client.Connect();
  client.MakeDir("Pão & Cia");
  client.ChangeDir("Pão & Cia");
  // CurrentDir gives an absolute path with the name exactly as created, spaces, ampersand and
  // non-ASCII letters included.
  EXPECT_EQ(client.CurrentDir(), "/Pão & Cia");
  harness::WriteFile(scratch / "Backup_01.zip", std::string(300000, 'z'));
  std::int64_t lastSent = -1, total = 0;
  // Only the last (sent, total) pair is kept, and both values must equal the 300 000-byte file
  // size.
  client.Store(scratch / "Backup_01.zip", "Backup_01.zip", [&](std::int64_t sent, std::int64_t t) {
    lastSent = sent;
    total = t;
  });
  EXPECT_EQ(harness::ReadFile(ftp.Root() / "Pão & Cia/Backup_01.zip"), std::string(300000, 'z'));
  EXPECT_EQ(lastSent, 300000);
  EXPECT_EQ(total, 300000);
  EXPECT_EQ(client.RemoteSize("Backup_01.zip"), 300000);
  // A missing remote file yields nullopt rather than a throw.
  EXPECT_EQ(client.RemoteSize("nao-existe.zip"), std::nullopt);

  // Replacing, never appending.
  harness::WriteFile(scratch / "Backup_01.zip", "curto");
  client.Store(scratch / "Backup_01.zip", "Backup_01.zip");
  EXPECT_EQ(harness::ReadFile(ftp.Root() / "Pão & Cia/Backup_01.zip"), "curto");

  // The second Store left a single entry, not a second file beside the first.
  EXPECT_EQ(client.NameList("/Pão & Cia"), std::vector<std::string>{"Backup_01.zip"});
  client.Delete("Backup_01.zip");
  EXPECT_FALSE(fs::exists(ftp.Root() / "Pão & Cia/Backup_01.zip"));
  client.Disconnect();
  EXPECT_FALSE(client.Connected());
}

TEST_F(FtpClientTest, NameListKeepsTheServersSpelling) {
  ftp.Stop();
  // This server answers a name listing with the folder prefixed to each name. The client must
  // return the names as sent, without stripping the prefix.
  harness::FtpServer echoing(scratch / "eco", {.NlstWithFolder = true});
  fs::create_directories(echoing.Root() / "Loja");
  harness::WriteFile(echoing.Root() / "Loja/a b.zip", "x");
  FtpClient::Settings s = Settings(echoing.Password());
  s.Port = echoing.Port();
  FtpClient client(s);
  client.Connect();
  EXPECT_EQ(client.NameList("Loja"), std::vector<std::string>{"Loja/a b.zip"});
  // Listing a folder that does not exist is an error, not an empty list.
  EXPECT_THROW((void)client.NameList("nao-existe"), std::runtime_error);
}

TEST_F(FtpClientTest, FailuresNameTheStepAndWhatWentWrong) {
  // A wrong password makes Connect fail with a message naming the host and port, and the password
  // text must not appear in it.
  FtpClient refused(Settings("senha errada"));
  try {
    refused.Connect();
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("Falha ao conectar em 127.0.0.1:"), std::string::npos)
        << e.what();
    EXPECT_EQ(std::string(e.what()).find("senha errada"), std::string::npos);
  }

  FtpClient client(Settings(ftp.Password()));
  client.Connect();
  EXPECT_THROW(client.ChangeDir("/nao/existe"), std::runtime_error);
  // The failed ChangeDir leaves the current folder where it was, at the root.
  EXPECT_EQ(client.CurrentDir(), "/");
  // A folder stands where the file should go: the store fails, the session goes on.
  fs::create_directories(ftp.Root() / "ocupado.zip");
  harness::WriteFile(scratch / "ocupado.zip", "x");
  EXPECT_THROW(client.Store(scratch / "ocupado.zip", "ocupado.zip"), std::runtime_error);
  // A missing local file also throws, and the Store that follows proves neither failure ended the
  // session.
  EXPECT_THROW(client.Store(scratch / "nao-existe.zip", "b.zip"), std::runtime_error);
  harness::WriteFile(scratch / "b.zip", "b");
  client.Store(scratch / "b.zip", "b.zip");
  EXPECT_EQ(harness::ReadFile(ftp.Root() / "b.zip"), "b");
}

// A hosting account starts in a folder of its own: relative paths are that folder's, as every
// FTP client takes them; a path from "/" stays the server's.
TEST_F(FtpClientTest, RelativePathsAreTheLoginFolders) {
  ftp.Stop();
  // LoginFolder starts each session in home/loja under the server root; LoginDir and CurrentDir
  // both report it as an absolute path.
  harness::FtpServer hosting(scratch / "hospedagem", {.LoginFolder = "home/loja"});
  FtpClient::Settings s = Settings(hosting.Password());
  s.Port = hosting.Port();
  FtpClient client(s);
  client.Connect();
  EXPECT_EQ(client.LoginDir(), "/home/loja");
  EXPECT_EQ(client.CurrentDir(), "/home/loja");

  client.MakeDir("Pasta");
  client.ChangeDir("Pasta");
  harness::WriteFile(scratch / "a.zip", "aaa");
  client.StoreWhole(scratch / "a.zip", "a.zip");
  EXPECT_EQ(harness::ReadFile(hosting.Root() / "home/loja/Pasta/a.zip"), "aaa");
  // Returning by the absolute login path makes "Pasta" list with bare names, unlike the prefixed
  // listing of the other server.
  client.ChangeDir(client.LoginDir());
  EXPECT_EQ(client.NameList("Pasta"), std::vector<std::string>{"a.zip"});
  client.Delete(client.InLoginDir("Pasta/a.zip"));
  EXPECT_FALSE(fs::exists(hosting.Root() / "home/loja/Pasta/a.zip"));

  // A leading slash addresses the server's root, not the login folder.
  client.MakeDir("/na-raiz");
  EXPECT_TRUE(fs::is_directory(hosting.Root() / "na-raiz"));
}

// The host setting names a host, nothing more: with a port or a path in it the address would
// be another one.
TEST_F(FtpClientTest, AHostWithAPortOrAPathIsRefusedBeforeConnecting) {
  const std::string port = std::to_string(ftp.Port());
  // A port, a port with a path, a path, a user, an empty string and a scheme are each refused. The
  // message must begin by quoting the host, and the client stays unconnected.
  for (const std::string& host :
       std::vector<std::string>{"127.0.0.1:" + port, "127.0.0.1:" + port + "/#", "127.0.0.1/x",
                                "user@127.0.0.1", "", "ftp://127.0.0.1"}) {
    SCOPED_TRACE(host);
    FtpClient::Settings s = Settings(ftp.Password());
    s.Host = host;
    FtpClient client(s);
    try {
      client.Connect();
      FAIL();
    } catch (const std::runtime_error& e) {
      // rfind starting at position 0 only matches at the start, so this is a prefix test.
      EXPECT_EQ(std::string(e.what()).rfind("Servidor FTP inválido: \"" + host + "\"", 0), 0u)
          << e.what();
    }
    EXPECT_FALSE(client.Connected());
  }
  // A name and an address are taken as they are.
  for (const char* host : {"localhost", "127.0.0.1"}) {
    SCOPED_TRACE(host);
    FtpClient::Settings s = Settings(ftp.Password());
    s.Host = host;
    FtpClient client(s);
    client.Connect();
    EXPECT_TRUE(client.Connected());
  }
}

// An upload cut short (the program ending, the server going away) never takes the place of the
// copy the server held: the whole file is renamed over it only once it arrived.
TEST_F(FtpClientTest, AnInterruptedStoreLeavesTheServersCopyAsItWas) {
  // 8 MiB puts the callback's 1 MiB threshold well before the end of the upload.
  const std::string big(8 * 1024 * 1024, 'n');
  harness::WriteFile(scratch / "Backup_14.zip", big);
  struct Case {
    const char* name;
    bool stopServer;  // otherwise the program asks to stop
  } cases[] = {{"o programa encerra", false}, {"o servidor cai", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server per case, rooted in a folder named after the case, holds the older copy that
    // must survive.
    harness::FtpServer server(scratch / c.name);
    harness::WriteFile(server.Root() / "Backup_14.zip", "a cópia boa anterior");
    std::stop_source stop;
    FtpClient::Settings s = Settings(server.Password());
    s.Port = server.Port();
    s.Stop = stop.get_token();
    FtpClient client(s);
    client.Connect();
    EXPECT_THROW(client.StoreWhole(scratch / "Backup_14.zip", "Backup_14.zip",
                                   [&](std::int64_t sent, std::int64_t) {
                                     // Progress below 1 MiB is let through, so the interruption
                                     // hits a transfer already under way.
                                     if (sent < 1024 * 1024) return;
                                     if (c.stopServer) {
                                       server.Stop();
                                     } else {
                                       // The stop token given in Settings is how the program asks
                                       // a running transfer to end.
                                       stop.request_stop();
                                     }
                                   }),
                 std::runtime_error);
    // The earlier content is still there, so the partial upload never replaced it.
    EXPECT_EQ(harness::ReadFile(server.Root() / "Backup_14.zip"), "a cópia boa anterior");
  }
}

TEST_F(FtpClientTest, ADeadServerFailsTheConnectQuickly) {
  FtpClient::Settings s = Settings(ftp.Password());
  // Settings are taken while the server runs and then the server stops, so Connect aims at a port
  // where nothing answers.
  ftp.Stop();
  FtpClient client(s);
  EXPECT_THROW(client.Connect(), std::runtime_error);
  EXPECT_FALSE(client.Connected());
}

}  // namespace
