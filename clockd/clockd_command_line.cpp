/*
 * Turns the arguments into the two ports, or answers on the console and tells the caller how to
 * exit. Boost first parses into a map; help, then version, are answered from that map, and only
 * the final notify demands the ports and stores them. Whether a port lies in 1..65535 is left to
 * the caller.
 */
#include "clockd/clockd_command_line.h"

#include <boost/program_options.hpp>
#include <iostream>
#include <string>

#include "display_std_lib/version.h"

namespace po = boost::program_options;

bool ParseClockdCommandLine(int argc, char** argv, int& publish_port, int& subscribe_port, int* exit_status) {
  int ignored = 0;
  // A caller may pass null; the status then lands in a local.
  int& status = exit_status ? *exit_status : ignored;
  status = 0;
  std::string version;
  po::options_description options("Options");
  options.add_options()
      ("help", "Print help messages")
      ("publish_port", po::value<int>(&publish_port)->required()->value_name("PUB_PORT"),
       "port to send zmq time update messages")
      ("subscribe_port", po::value<int>(&subscribe_port)->required()->value_name("SUB_PORT"),
       "port for receiving a new system time")
      ("version", po::value<std::string>(&version),
       "get a single version information; valid args: All, Version, Revision, BuildTime, BuildDate");
  po::positional_options_description positional;
  // "62001 62002" gives publish_port 62001 and subscribe_port 62002; a third bare argument is an
  // error.
  positional.add("publish_port", 1).add("subscribe_port", 1);

  try {
    po::variables_map values;
    po::store(po::command_line_parser(argc, argv).options(options).positional(positional).run(), values);
    if (values.count("help")) {
      std::cout << "Korvalde Q-9 clock daemon application. " << std::endl
                << options << std::endl
                << std::endl
                << "Usage example:" << std::endl
                << "./clockd 62001 62002" << std::endl;
      return false;
    }
    // Read from the map, as the bound string is not filled before notify.
    if (values.count("version")) {
      std::cout << GetVersionInformation(values["version"].as<std::string>()) << std::endl;
      return false;
    }
    // Called any earlier, this would reject a lone --help for its missing ports.
    po::notify(values);
    return true;
  } catch (const po::required_option&) {
    // Must precede the handler for po::error, its base class.
    std::cerr << "** Error: publish and/or subscribe port argument missing **" << std::endl;
  } catch (const po::error& e) {
    std::cerr << "ERROR: " << e.what() << std::endl << std::endl << options << std::endl;
  }
  // A start script that got the command line wrong must see it fail: clockd is not running.
  status = kUsageError;
  return false;
}
