<script>
/* Tandeo opt-in page, headline split test: the sign-up script tells the page which of its two
   headlines this visitor sees (the same one all day, and the one their sign-up counts for).
   Both headlines stand in the same place, which is as large as the larger of the two, so the
   page never moves: the first waits, hidden, for that answer for a moment, then shows; an
   answer that comes later still puts the visitor's headline in view. */
(function () {
  var style = document.createElement("style");
  style.appendChild(document.createTextNode(".tdo-headline{visibility:hidden}"));
  (document.head || document.documentElement).appendChild(style);

  function reveal() {
    if (style.parentNode)
      style.parentNode.removeChild(style);
  }

  function show(headline) {
    var second = headline === "B";
    var places = document.querySelectorAll(".tdo-headline");
    for (var i = 0; i < places.length; i++) {
      var other = places[i].nextElementSibling;
      if (!other || other.className !== "tdo-headline-b")
        continue;
      places[i].style.visibility = second ? "hidden" : "";
      other.style.visibility = second ? "visible" : "hidden";
    }
    reveal();
  }

  document.addEventListener("tdo-headline", function (event) {
    var headline = event.detail;
    if (document.readyState === "loading")
      document.addEventListener("DOMContentLoaded", function () { show(headline); });
    else
      show(headline);
  });
  setTimeout(reveal, 2000);
})();
</script>
