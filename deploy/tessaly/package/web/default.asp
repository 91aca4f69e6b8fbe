<%@ Language=VBScript %>
<%
' The application's start page: the user's units below the session's organisation.
Dim bo : Set bo = Server.CreateObject("Tessaly_BO.TessalyBO")
Response.ContentType = "text/xml"
Response.Write bo.NonMOSQSummaryForUnit(Session("Key"), Request("UPC"), Request("MPC"))
%>
