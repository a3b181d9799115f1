#!/usr/bin/env bash
# Writes the winget manifest of one release in the multi-file form of
# manifest version 1.12.0: the version, installer and default-locale files,
# <id>.yaml, <id>.installer.yaml and <id>.locale.en-US.yaml in OUTDIR.
#
#   packaging/write-winget-manifest.sh INSTALLER VERSION DOWNLOAD_URL OUTDIR
#
# DOWNLOAD_URL is the http(s) address of the folder the release's files are
# published in; the installer's address is that and its file name.
#
# The package version is the four numbers (1.0.0.2929): winget orders
# versions by their dot-separated numbers, and would compare the "+2929"
# of 1.0.0+2929 as text. The uninstall entry shows 1.0.0+2929; it is given
# under AppsAndFeaturesEntries, with the entry's name (its key, which is
# also the product code winget matches an installed copy by) and publisher,
# so that winget recognises the installed version as this package's.
set -euo pipefail
if (($# != 4)); then
  echo "usage: $0 INSTALLER VERSION DOWNLOAD_URL OUTDIR" >&2
  exit 2
fi
installer="$1"
version="$2"
download_url="${3%/}"
outdir="$4"
if [[ ! "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+\+[0-9]+$ ]]; then
  echo "write-winget-manifest: version '$version' is not major.minor.patch+build" >&2
  exit 2
fi
if [[ ! "$download_url" =~ ^https?://[^[:space:]]+$ ]]; then
  echo "write-winget-manifest: DOWNLOAD_URL '$download_url' is not an http(s) address" >&2
  exit 2
fi

# The uninstall entry the installer writes (packaging/zandrel-notes.nsi).
product="Zandrel Notes"
publisher="Kestavon LLC"
id="Kestavon.ZandrelNotes"
package_version="${version/+/.}"
sha256="$(sha256sum "$installer" | cut -d' ' -f1)"
sha256="${sha256^^}"
# "+" stands for a space in some servers' paths: written as %2B.
file="$(basename "$installer")"
installer_url="$download_url/${file//+/%2B}"
schema="# yaml-language-server: \$schema=https://aka.ms/winget-manifest"

mkdir -p "$outdir"
cat >"$outdir/$id.yaml" <<YAML
$schema.version.1.12.0.schema.json
PackageIdentifier: $id
PackageVersion: $package_version
DefaultLocale: en-US
ManifestType: version
ManifestVersion: 1.12.0
YAML

# A per-user NSIS installer: /S runs it silently (NSIS shows no progress
# then either), /D= chooses the folder. Exit code 3 means Zandrel Notes is
# running and nothing was changed.
cat >"$outdir/$id.installer.yaml" <<YAML
$schema.installer.1.12.0.schema.json
PackageIdentifier: $id
PackageVersion: $package_version
MinimumOSVersion: 10.0.0.0
InstallerType: nullsoft
Scope: user
InstallModes:
  - interactive
  - silent
  - silentWithProgress
InstallerSwitches:
  Silent: /S
  SilentWithProgress: /S
  InstallLocation: /D=<INSTALLPATH>
ExpectedReturnCodes:
  - InstallerReturnCode: 3
    ReturnResponse: packageInUse
UpgradeBehavior: install
ProductCode: $product
AppsAndFeaturesEntries:
  - DisplayName: $product
    Publisher: $publisher
    DisplayVersion: $version
    ProductCode: $product
Installers:
  - Architecture: x64
    InstallerUrl: $installer_url
    InstallerSha256: $sha256
ManifestType: installer
ManifestVersion: 1.12.0
YAML

# The project publishes no licence text, home page or support address: the
# licence is stated as proprietary and no address is given.
cat >"$outdir/$id.locale.en-US.yaml" <<YAML
$schema.defaultLocale.1.12.0.schema.json
PackageIdentifier: $id
PackageVersion: $package_version
PackageLocale: en-US
Publisher: $publisher
PackageName: $product
License: Proprietary
ShortDescription: A desktop notes application that AI agents can reach through its MCP bridge.
Description: |-
  Zandrel Notes is a desktop notes application. It installs for the
  current user alone, without administrator rights. Its agent bridge,
  zandrel_mcp.exe, lets an AI agent host list, read, search and create
  notes in the running application over the Model Context Protocol; the
  agent set-up is in agent-config.json in the install folder.
Moniker: zandrel-notes
Tags:
  - notes
  - mcp
ManifestType: defaultLocale
ManifestVersion: 1.12.0
YAML
