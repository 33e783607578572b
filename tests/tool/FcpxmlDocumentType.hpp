// The content models of FCPXML 1.9 for the elements the tool writes, for xmllint --dtdvalid.
#pragma once

namespace tool_test {

// The elements a written FCPXML holds, in the order and with the attributes the format's
// document type gives them.
constexpr const char* kFcpxmlDtd = R"(
<!ENTITY % marker_item "marker | chapter-marker | rating | keyword | analysis-marker">
<!ELEMENT fcpxml (import-options?, resources?, (library | event*))>
<!ATTLIST fcpxml version CDATA #FIXED "1.9">
<!ELEMENT resources (format | asset)*>
<!ELEMENT format EMPTY>
<!ATTLIST format id ID #REQUIRED name CDATA #IMPLIED frameDuration CDATA #IMPLIED>
<!ELEMENT asset (media-rep+, metadata?)>
<!ATTLIST asset id ID #REQUIRED name CDATA #IMPLIED start CDATA #IMPLIED duration CDATA #IMPLIED
  hasVideo (0|1) #IMPLIED hasAudio (0|1) #IMPLIED format IDREF #IMPLIED>
<!ELEMENT media-rep EMPTY>
<!ATTLIST media-rep kind CDATA #REQUIRED src CDATA #REQUIRED>
<!ELEMENT library (event*)>
<!ELEMENT event (project*)>
<!ATTLIST event name CDATA #IMPLIED>
<!ELEMENT project (sequence)>
<!ATTLIST project name CDATA #IMPLIED>
<!ELEMENT sequence (note?, spine, metadata?)>
<!ATTLIST sequence format IDREF #REQUIRED duration CDATA #IMPLIED tcStart CDATA #IMPLIED
  tcFormat (DF|NDF) #IMPLIED>
<!ELEMENT spine (asset-clip)*>
<!ELEMENT asset-clip (note?, (%marker_item;)*, metadata?)>
<!ATTLIST asset-clip ref IDREF #REQUIRED offset CDATA #IMPLIED name CDATA #IMPLIED
  start CDATA #IMPLIED duration CDATA #REQUIRED>
<!ELEMENT marker EMPTY>
<!ATTLIST marker start CDATA #REQUIRED duration CDATA #IMPLIED value CDATA #REQUIRED
  completed CDATA #IMPLIED note CDATA #IMPLIED>
<!ELEMENT chapter-marker EMPTY>
<!ATTLIST chapter-marker start CDATA #REQUIRED duration CDATA #IMPLIED value CDATA #REQUIRED
  note CDATA #IMPLIED posterOffset CDATA #IMPLIED>
<!ELEMENT keyword EMPTY>
<!ATTLIST keyword start CDATA #IMPLIED duration CDATA #IMPLIED value CDATA #REQUIRED
  note CDATA #IMPLIED>
<!ELEMENT note (#PCDATA)>
<!ELEMENT metadata ANY>
<!ELEMENT import-options ANY>
<!ELEMENT rating EMPTY>
<!ELEMENT analysis-marker ANY>
)";

}  // namespace tool_test
