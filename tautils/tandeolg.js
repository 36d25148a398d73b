<script>
/* Tandeo opt-in page: a visitor who has signed up (the sign-up script left its cookie) sees a
   bar at the top that greets them and leads to the page they were sent to after signing up,
   so they need not sign up again. The form gets its token from the sign-up script, and the
   choices get names that screen readers announce and labels that take a tap. */
(function () {
  var salutation = "[DEFAULT SALUTATION]";

  function escapeHtml(text) {
    return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
      .replace(/"/g, "&quot;").replace(/'/g, "&#39;");
  }

  function cookie(name) {
    var parts = document.cookie ? document.cookie.split(";") : [];
    for (var i = 0; i < parts.length; i++) {
      var part = parts[i].replace(/^\s+/, "");
      if (part.indexOf(name + "=") === 0) {
        try {
          return decodeURIComponent(part.substring(name.length + 1));
        } catch (e) {
          return "";
        }
      }
    }
    return "";
  }

  // Only a web address or a path on this site becomes a link; never "javascript:" or a link
  // to another host written as "//host".
  function pageAddress() {
    var url = cookie("tdo_page").replace(/^\s+|\s+$/g, "");
    if (/^https?:\/\/[^\s"'<>\\]+$/i.test(url) || /^\/(?![\/\\])[^\s"'<>\\]*$/.test(url))
      return url;
    return "";
  }

  function showBar() {
    if (!cookie("tdo_name") || document.getElementById("tdo-returning"))
      return;
    var who = typeof fname === "string" && fname ? fname : escapeHtml(salutation);
    var bar = document.createElement("p");
    bar.id = "tdo-returning";
    bar.className = "tdo-returning";
    bar.innerHTML = "Welcome back, " + who + "! You are already on the list. ";
    var url = pageAddress();
    if (url) {
      var link = document.createElement("a");
      link.href = url;
      link.appendChild(document.createTextNode("Go straight to your page \u00bb"));
      bar.appendChild(link);
    }
    document.body.insertBefore(bar, document.body.firstChild);
  }

  // The sign-up script refuses forms sent within seconds of the page opening, as robots send
  // them; the token tells it when this page opened. The same request counts the page's view
  // (no cookie and nothing stored in the browser for it); a page opened from a file, as the
  // owner's preview is, never reaches the script and counts none.
  function fetchToken(form) {
    var field = hiddenField(form, "tdo_token");
    // In a split test, the headline this visitor sees, vouched for by the script: the sign-up
    // counts for it whenever it is sent.
    var shown = hiddenField(form, "tdo_shown");
    var action = form.getAttribute("action") || "lgsignup.php";
    try {
      var request = new XMLHttpRequest();
      request.open("GET", action + (action.indexOf("?") < 0 ? "?" : "&") + "token=1&view=1", true);
      request.onload = function () {
        if (request.status === 200 && /^[0-9]+\.[0-9a-f]+$/.test(request.responseText))
          field.value = request.responseText;
        shown.value = request.getResponseHeader("X-Tdo-Shown") || "";
        announceHeadline(request.getResponseHeader("X-Tdo-Headline") || "");
        announceGreeting(request.status === 200 ? request.getResponseHeader("X-Tdo-Greeting") || "" : "");
      };
      request.onerror = function () {
        announceHeadline("");
        announceGreeting("");
      };
      request.send();
    } catch (e) {
      // Without a token the script asks the visitor to confirm once.
      announceHeadline("");
      announceGreeting("");
    }
  }

  function hiddenField(form, name) {
    var field = document.createElement("input");
    field.type = "hidden";
    field.name = name;
    form.appendChild(field);
    return field;
  }

  // With a second headline, the answer names the one this visitor sees.
  function announceHeadline(headline) {
    try {
      document.dispatchEvent(new CustomEvent("tdo-headline", { detail: headline }));
    } catch (e) {
      // A browser without custom events shows the page's own headline.
    }
  }

  // Whether the site has the greeting's sound: "1", "0", or "" when the sign-up script could
  // not say (a page opened from a file). Kept for the greeting's script should it start later.
  function announceGreeting(present) {
    window.tdoGreeting = present;
    try {
      document.dispatchEvent(new CustomEvent("tdo-greeting", { detail: present }));
    } catch (e) {
      // The greeting's script reads window.tdoGreeting.
    }
  }

  // The choice list is named by its question; each radio button and its text become one label.
  function labelChoices(form) {
    var list = form.querySelector("select[name=choice]");
    if (list && !list.id) {
      list.id = "tdo-choice";
      var cell = list.parentNode;
      var question = document.createElement("label");
      question.htmlFor = list.id;
      question.className = "tdo-choice-question";
      while (cell.firstChild && cell.firstChild !== list && cell.firstChild.nodeName !== "BR")
        question.appendChild(cell.firstChild);
      cell.insertBefore(question, cell.firstChild);
    }
    var radios = form.querySelectorAll("input[type=radio][name=choice]");
    for (var i = 0; i < radios.length; i++) {
      var radio = radios[i];
      if (radio.parentNode.nodeName === "LABEL")
        continue;
      var label = document.createElement("label");
      label.className = "tdo-choice";
      radio.parentNode.insertBefore(label, radio);
      while (label.nextSibling)
        label.appendChild(label.nextSibling);
    }
  }

  function setup() {
    if (!document.body)
      return;
    showBar();
    var form = document.querySelector("form.tdo-optin");
    if (form && !form.getAttribute("data-tdo-ready")) {
      form.setAttribute("data-tdo-ready", "1");
      fetchToken(form);
      labelChoices(form);
    }
  }

  if (document.readyState === "loading")
    document.addEventListener("DOMContentLoaded", setup);
  else
    setup();
})();
</script>
